// The data manager over ODBC: the embedded SQLite store and a real PostgreSQL server started on loopback,
// round trips, credentials in the connection string, and two processes saving and reading at once.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "family/propstore/DataManager.h"
#include "family/bytebuf/amB64Crypto.h"
#include "family/propstore/tests/ConfigSamples.h"
#include "family/qelplatform/RegistryKey.h"
#include "family/qelregistry/QELRegistry.h"
#include "family/qelregistry/QELRegistryRoot.h"
#include "platform/win/InstallRoot.h"
#include "tests/harness/PostgresServer.h"
#include "tests/harness/TestSelection.h"

namespace configdb_test {

// The database, login and password the environment sets up on the loopback server; the password
// contains a space, so the credentials test has to wrap it in braces inside the connection string.
const char* const kPgDatabase = "amconfig";
const char* const kPgUser = "amgate";
const char* const kPgPassword = "s3cret pass";

// Fresh stores for the whole program: the embedded files of an earlier run go, and one PostgreSQL server is
// started; a failure to start it is reported by every test that needs it.
class StoresEnvironment : public ::testing::Environment {
 public:
  // Runs once, before any test. When harness::RunsTestsOf reports that this file's tests are not
  // selected, it removes nothing and starts nothing, so server stays null and error stays empty.
  void SetUp() override {
    if (!harness::RunsTestsOf(__FILE__)) return;
    std::error_code ignored;
    // Errors are ignored so that a missing data folder on a first run is not a failure; the
    // embedded SQLite files made by earlier runs live under this folder, and the round-trip and
    // concurrency tests need them gone to start from empty sets.
    std::filesystem::remove_all(amwin::RootFolder("data"), ignored);
    try {
      server = std::make_unique<harness::PostgresServer>();
      server->Start();
      server->CreateUser(kPgUser, kPgPassword);
      server->CreateDatabase(kPgDatabase, kPgUser);
      // Two data sources on the same database: AMGatePG carries the login, while AMGatePGBare
      // carries none, so opening through the bare one works only when the connection string itself
      // supplies UID and PWD.
      server->DefineDsn("AMGatePG", kPgDatabase, kPgUser, kPgPassword);
      server->DefineDsn("AMGatePGBare", kPgDatabase, "", "");
    } catch (const std::exception& e) {
      // Whichever step threw, the server is reset to null, which is the signal every PostgreSQL
      // test checks; the message is kept so those tests can show why startup failed.
      error = e.what();
      server.reset();
    }
  }
  // Releases the server once all tests have run; resetting a null pointer, after a skipped or
  // failed startup, does nothing.
  void TearDown() override { server.reset(); }

  std::unique_ptr<harness::PostgresServer> server;
  std::string error;
};

// gtest takes ownership of the environment passed to AddGlobalTestEnvironment and returns the same
// pointer, so g_postgres stays valid for the whole run; this namespace-scope initializer registers
// it before the tests start.
StoresEnvironment* g_postgres =
    static_cast<StoresEnvironment*>(::testing::AddGlobalTestEnvironment(new StoresEnvironment));

// The manager's last error text as UTF-8, streamed into failing assertions so the ODBC or file
// message shows in the report.
std::string Error(const DataManager& manager) { return amwin::ToUtf8(manager.GetLastErrorText().GetStdString()); }

// One backend under test: the suffix of the generated test names, the ODBC connection string, and
// whether the server started by the environment must be up.
struct Backend {
  const char* name;
  const wchar_t* source;
  bool bPostgres;
};

class ConfigDatabaseTest : public ::testing::TestWithParam<Backend> {
 protected:
  // A fatal failure in SetUp makes gtest skip the test body, so a PostgreSQL case that could not
  // start reports the startup error instead of an unrelated ODBC failure.
  void SetUp() override {
    if (GetParam().bPostgres && g_postgres->server == nullptr) {
      FAIL() << "PostgreSQL is needed and could not be started: " << g_postgres->error;
    }
  }
};

TEST_P(ConfigDatabaseTest, AMultiNodeConfigurationRoundTrips) {
  const wchar_t* data = L"[RoundTripData]";
  const wchar_t* map = L"[RoundTripMap]";
  DataManager manager;
  // Loading a set that was never saved succeeds and yields an empty map, as the next line checks;
  // the set names are the bracketed strings used as data and map names throughout.
  ASSERT_EQ(manager.LoadConfigData(GetParam().source, data, map, 270), 1) << Error(manager);
  EXPECT_EQ(manager.GetConfigMapCount(), 0);  // a set never saved is an empty configuration
  samples::FillSample(manager, 3);
  // On top of sample 3, a node whose name has a non-ASCII letter and quotes, holding a string with
  // a quote, a backslash, a newline, a CJK character and one outside the Basic Multilingual Plane,
  // plus a negative integer; each must come back unchanged from both stores.
  manager.UpdateData(L"Stra\u00dfe \"node\"", L"Text", L"quote \" backslash \\ newline \n \u4e2d\U0001F600");
  manager.UpdateData(L"Stra\u00dfe \"node\"", L"Negative", -7);
  ASSERT_EQ(manager.SaveConfigData(GetParam().source, data), 1) << Error(manager);

  DataManager loaded;
  ASSERT_EQ(loaded.LoadConfigData(GetParam().source, data, map, 270), 1) << Error(loaded);
  // Equal descriptions from samples::DescribeManager are what the tests take as equal nodes, keys
  // and values.
  EXPECT_EQ(samples::DescribeManager(loaded), samples::DescribeManager(manager));

  // Saving a smaller configuration over it leaves nothing of the bigger one behind.
  DataManager smaller;
  ASSERT_EQ(smaller.LoadConfigData(GetParam().source, data, map, 270), 1) << Error(smaller);
  // Reset drops what was just loaded, so only sample 4 is saved; reloading must then give exactly
  // that, so anything of sample 3 that the save left in the store would show up in the comparison.
  smaller.Reset();
  samples::FillSample(smaller, 4);
  ASSERT_EQ(smaller.SaveConfigData(GetParam().source, data), 1) << Error(smaller);
  ASSERT_EQ(loaded.LoadConfigData(GetParam().source, data, map, 270), 1) << Error(loaded);
  EXPECT_EQ(samples::DescribeManager(loaded), samples::DescribeManager(smaller));

  // Another set in the same database is kept apart.
  DataManager other;
  // Different data and map set names in the same source; saving this set must not touch the first
  // one, which is loaded again below and must still equal smaller.
  ASSERT_EQ(other.LoadConfigData(GetParam().source, L"[OtherData]", L"[OtherMap]", 270), 1) << Error(other);
  other.UpdateData(L"Elsewhere", L"Key", 1);
  ASSERT_EQ(other.SaveConfigData(GetParam().source, L"[OtherData]"), 1) << Error(other);
  ASSERT_EQ(loaded.LoadConfigData(GetParam().source, data, map, 270), 1) << Error(loaded);
  EXPECT_EQ(samples::DescribeManager(loaded), samples::DescribeManager(smaller));
}

// Waits (bounded) for a child process and returns its exit status, -1 when it did not end.
int WaitForChild(pid_t pid, std::chrono::seconds limit) {
  for (int i = 0; i < limit.count() * 100; ++i) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      // Polls every 10 ms, limit × 100 times, so 240 seconds allows 24000 polls; WNOHANG keeps
      // waitpid from blocking. A child ended by a signal is reported as 128 plus the signal
      // number, in the style of a shell.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return -1;
}

TEST_P(ConfigDatabaseTest, AReaderSeesOnlyWholeSavesOfAnotherProcessAndThenTheLastOne) {
  const wchar_t* data = L"[SharedData]";
  const wchar_t* map = L"[SharedMap]";
  // The writer alternates between two samples of different sizes, so a read that mixed parts of
  // two saves, or caught one half written, would match none of the whole descriptions gathered
  // below.
  constexpr int kSaves = 16;
  constexpr int kGenerationA = 10;  // 5 nodes
  constexpr int kGenerationB = 11;  // 6 nodes
  DataManager initial;
  ASSERT_EQ(initial.LoadConfigData(GetParam().source, data, map, 270), 1) << Error(initial);
  // Generation 1 is saved before the writer starts, so a read that happens before the writer's
  // first save still finds a whole configuration.
  samples::FillSample(initial, 1);
  ASSERT_EQ(initial.SaveConfigData(GetParam().source, data), 1) << Error(initial);

  // Descriptions of every configuration a reader may see: the initial one and the writer's two.
  std::set<std::string> whole;
  for (int generation : {1, kGenerationA, kGenerationB}) {
    DataManager sample;
    samples::FillSample(sample, generation);
    whole.insert(samples::DescribeManager(sample));
  }

  pid_t writer = ::fork();
  ASSERT_GE(writer, 0);
  // The child is a copy of the test process; it leaves only through _exit, so gtest teardown,
  // atexit handlers and stdio flushes do not run twice, and it reports through its exit code: 2
  // when the load fails, 3 when a save fails.
  if (writer == 0) {
    // The other process: saves whole configurations, A and B by turns, ending with B.
    DataManager manager;
    if (manager.LoadConfigData(GetParam().source, data, map, 270) != 1) {
      ::_exit(2);
    }
    // Even i saves A and odd i saves B, so with 16 saves the last one (i = 15) is B, which the
    // final check relies on.
    for (int i = 0; i < kSaves; ++i) {
      manager.Reset();
      samples::FillSample(manager, i % 2 == 0 ? kGenerationA : kGenerationB);
      if (manager.SaveConfigData(GetParam().source, data) != 1) {
        ::_exit(3);
      }
    }
    ::_exit(0);
  }

  int reads = 0;
  int status = -1;
  // Reads while the writer runs, up to 400 times, each through a fresh manager so nothing from an
  // earlier load can hide a partial save; the loop stops at the first read after the writer is
  // found to have exited.
  for (int i = 0; i < 400; ++i) {
    DataManager reader;
    ASSERT_EQ(reader.LoadConfigData(GetParam().source, data, map, 270), 1) << Error(reader);
    ++reads;
    std::string seen = samples::DescribeManager(reader);
    ASSERT_EQ(whole.count(seen), 1u) << "read " << reads << " is not a whole configuration:\n" << seen;
    int waited = 0;
    // A non-blocking check after each read; once the writer is reaped, its status is decoded the
    // same way WaitForChild does it.
    if (::waitpid(writer, &waited, WNOHANG) == writer) {
      status = WIFEXITED(waited) ? WEXITSTATUS(waited) : 128 + WTERMSIG(waited);
      break;
    }
  }
  // If all 400 reads finished while the writer was still running, wait for it with a bound of 240
  // seconds.
  if (status == -1) {
    status = WaitForChild(writer, std::chrono::seconds(240));
  }
  ASSERT_EQ(status, 0) << "the writing process failed";

  // The first manager loads again and sees what the other process saved last.
  ASSERT_EQ(initial.LoadConfigData(GetParam().source, data, map, 270), 1) << Error(initial);
  DataManager last;
  samples::FillSample(last, kGenerationB);
  EXPECT_EQ(samples::DescribeManager(initial), samples::DescribeManager(last));
}

// Each TEST_P runs once per backend, and the lambda makes each test name end in sqlite or
// postgres; only the postgres case depends on the environment's server.
INSTANTIATE_TEST_SUITE_P(Backends, ConfigDatabaseTest,
                         ::testing::Values(Backend{"sqlite", L"DSN=ORDAConfig;", false},
                                           Backend{"postgres", L"DSN=AMGatePG;", true}),
                         [](const ::testing::TestParamInfo<Backend>& info) { return std::string(info.param.name); });

TEST(EmbeddedStoreTest, AnUndefinedDsnIsASqliteFileInTheDataFolder) {
  DataManager manager;
  manager.UpdateData(L"Node", L"Key", 1);
  // A DSN that ODBC does not define becomes a SQLite file of that name in the data folder; UID and
  // PWD in the string do not stop the save.
  ASSERT_EQ(manager.SaveConfigData(L"DSN=EmbeddedCheck;UID=ignored;PWD=ignored;", L"[ConfigData]"), 1)
      << Error(manager);
  EXPECT_EQ(::access((amwin::RootFolder("data") + "/EmbeddedCheck.sqlite").c_str(), R_OK), 0);

  // A name that would leave the data folder is refused, and creates nothing.
  EXPECT_EQ(manager.SaveConfigData(L"DSN=../Escaped;", L"[ConfigData]"), 0);
  // The error must name the cause, and the next line checks that no Escaped.sqlite appeared in the
  // install root, where the ../ would lead.
  EXPECT_NE(Error(manager).find("cannot name a file"), std::string::npos) << Error(manager);
  EXPECT_NE(::access((amwin::InstallRoot() + "/Escaped.sqlite").c_str(), F_OK), 0);
  // An empty DSN name is refused on load.
  EXPECT_EQ(manager.LoadConfigData(L"DSN=;", L"[ConfigData]", L"[ConfigDataMap]", 270), 0);
}

// Run as root, the store's name in a data folder the service account owns is not followed anywhere: a link to
// another store (one that loads perfectly) or a second name of it is refused, and that store stays untouched.
TEST(EmbeddedStoreTest, RunAsRootAStoreNameThatLeadsElsewhereIsRefused) {
  // An ASSERT, so a run without root fails instead of passing without checking the link handling.
  ASSERT_EQ(::geteuid(), 0u) << "run as root (test.sh does): only root is kept from following links";
  DataManager elsewhere;
  elsewhere.UpdateData(L"Node", L"Key", 1);
  // A real store is saved first; its modification time, taken next, is compared after the loop to
  // show that no refused load or save wrote to it through the planted name.
  ASSERT_EQ(elsewhere.SaveConfigData(L"DSN=RootsOwn;", L"[ConfigData]"), 1) << Error(elsewhere);
  const std::string target = amwin::RootFolder("data") + "/RootsOwn.sqlite";
  const std::string planted = amwin::RootFolder("data") + "/Planted.sqlite";
  const std::filesystem::file_time_type before = std::filesystem::last_write_time(target);
  // Both kinds of second name are planted in turn: a symbolic link, then a hard link to the same
  // file; each must be refused on load with the same message, and on save.
  for (const bool hard : {false, true}) {
    // Clears the previous round's link; removing a path that does not exist only returns false.
    std::filesystem::remove(planted);
    ASSERT_EQ(hard ? ::link(target.c_str(), planted.c_str()) : ::symlink(target.c_str(), planted.c_str()), 0);
    DataManager manager;
    EXPECT_EQ(manager.LoadConfigData(L"DSN=Planted;", L"[ConfigData]", L"[ConfigDataMap]", 270), 0) << hard;
    EXPECT_NE(Error(manager).find("is not a plain file of its own"), std::string::npos) << Error(manager);
    manager.UpdateData(L"Node", L"Key", 2);
    EXPECT_EQ(manager.SaveConfigData(L"DSN=Planted;", L"[ConfigData]"), 0) << hard;
  }
  std::filesystem::remove(planted);
  EXPECT_EQ(std::filesystem::last_write_time(target), before);
  DataManager check;
  ASSERT_EQ(check.LoadConfigData(L"DSN=RootsOwn;", L"[ConfigData]", L"[ConfigDataMap]", 270), 1) << Error(check);
}

TEST(EmbeddedStoreTest, AMissingSqliteDriverFailsWithAClearError) {
  ::setenv("AM_SQLITE_ODBC_DRIVER", "/nonexistent/libsqlite3odbc.so", 1);
  DataManager manager;
  manager.UpdateData(L"Kept", L"Key", 1);
  // Runs while the environment variable points at a missing driver library, and the variable is
  // unset before any assertion can leave the test, so later tests use the default driver.
  int loaded = manager.LoadConfigData(L"DSN=NoDriver;", L"[ConfigData]", L"[ConfigDataMap]", 270);
  ::unsetenv("AM_SQLITE_ODBC_DRIVER");
  EXPECT_EQ(loaded, 0);
  EXPECT_NE(Error(manager).find("SQLite ODBC driver"), std::string::npos) << Error(manager);
  // The failed load leaves the node added before it in place.
  IDataStore* store = nullptr;
  EXPECT_TRUE(manager.GetDataStore(L"Kept", store));
}

TEST(PostgresStoreTest, CredentialsInTheConnectionStringOpenTheStore) {
  // A plain TEST without the fixture, so it checks the environment's server itself.
  ASSERT_NE(g_postgres->server, nullptr) << "PostgreSQL is needed and could not be started: " << g_postgres->error;
  DataManager saved;
  saved.UpdateData(L"SMTPReceiver", L"EnableDomainSubLookup", 1);
  // Saved through the DSN that carries its own login, then read back through the bare DSN with the
  // login given in the connection string.
  ASSERT_EQ(saved.SaveConfigData(L"DSN=AMGatePG;", L"[CredentialData]"), 1) << Error(saved);

  DataManager manager;
  // The password has a space, so it is wrapped in braces, the ODBC way of quoting a value in a
  // connection string.
  std::wstring withCredentials = L"DSN=AMGatePGBare;UID=amgate;PWD={s3cret pass};";
  ASSERT_EQ(manager.LoadConfigData(withCredentials.c_str(), L"[CredentialData]", L"[ConfigDataMap]", 270), 1)
      << Error(manager);
  EXPECT_EQ(samples::DescribeManager(manager), samples::DescribeManager(saved));

  DataManager refused;
  EXPECT_EQ(refused.LoadConfigData(L"DSN=AMGatePGBare;UID=amgate;PWD=wrong-secret;", L"[CredentialData]",
                                   L"[ConfigDataMap]", 270),
            0);
  // The refused password must not appear anywhere in the error text.
  EXPECT_EQ(Error(refused).find("wrong-secret"), std::string::npos) << "the password shows in: " << Error(refused);
  // With no UID or PWD, the bare DSN has no login at all, and the load fails.
  EXPECT_EQ(refused.LoadConfigData(L"DSN=AMGatePGBare;", L"[CredentialData]", L"[ConfigDataMap]", 270), 0);
}

// The service's own way in: the login kept in the registry with its password RC2-enciphered, deciphered and
// put into the connection string at run time.
TEST(PostgresStoreTest, ARegistryLoginWithAnEncipheredPasswordOpensTheStore) {
  ASSERT_NE(g_postgres->server, nullptr) << "PostgreSQL is needed and could not be started: " << g_postgres->error;
  DataManager saved;
  saved.UpdateData(L"SMTPReceiver", L"EnableDomainSubLookup", 1);
  ASSERT_EQ(saved.SaveConfigData(L"DSN=AMGatePG;", L"[RegistryLoginData]"), 1) << Error(saved);

  // A fresh key for each run; the enciphered password and the key are stored side by side in the
  // SQL user section.
  const std::wstring key = amB64Crypto::GenerateEncodedRC2Key();
  ASSERT_FALSE(key.empty());
  RegistryKey section(qelreg::kSqlUserSection);
  // Full access because the test writes three values into the section.
  ASSERT_TRUE(section.open(KEY_ALL_ACCESS, true));
  ASSERT_TRUE(section.setStringValue(L"UserName", amwin::FromUtf8(kPgUser)));
  ASSERT_TRUE(section.setStringValue(L"Key", key));
  ASSERT_TRUE(section.setStringValue(
      L"PassWord", amB64Crypto::EncryptAndB64(amwin::FromUtf8(kPgPassword).c_str(), key.c_str())));
  // The stored value must not contain the plain password.
  EXPECT_EQ(section.getStringValue(L"PassWord").find(amwin::FromUtf8(kPgPassword)), std::wstring::npos);

  // Read back through QELRegistry::getSQLUser, then deciphered with the key it returns, before the
  // login is put into the connection string.
  const SQLUser login = QELRegistry::getSQLUser();
  std::wstring password;
  ASSERT_TRUE(amB64Crypto::B64AndDecrypt(login.getPassword().c_str(), login.getRC2Key().c_str(), password));
  const std::wstring source = L"DSN=AMGatePGBare;UID=" + login.getUsername() + L";PWD=" + password + L";";
  DataManager manager;
  ASSERT_EQ(manager.LoadConfigData(source.c_str(), L"[RegistryLoginData]", L"[ConfigDataMap]", 270), 1)
      << Error(manager);
  EXPECT_EQ(samples::DescribeManager(manager), samples::DescribeManager(saved));
}

}  // namespace configdb_test
