// The database steps on PostgreSQL: a private cluster with a database per data source (psqlODBC, no login
// in odbc.ini), the login taken from the registry with its RC2-enciphered password and handed to amsql in its
// environment, the log database named by the configuration; versions read back with psql. A failed database
// step leaves files, databases, registry values and the changes waiting for the next start as they were.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "Tools/hotfix_setup/CInstallHFThread.h"
#include "Tools/hotfix_setup/tests/HotfixDatabaseFixture.h"
#include "family/bytebuf/amB64Crypto.h"
#include "family/propstore/DataManager.h"
#include "family/qelregistry/QELRegistryRoot.h"
#include "tests/harness/PostgresServer.h"
#include "tests/harness/TestSelection.h"

namespace {

using hotfixtest::Capture;
using hotfixtest::DatabaseRun;
using hotfixtest::kDatabases;
using hotfixtest::Result;
using hotfixtest::Shell;

const char kUser[] = "gateway";
const char kPassword[] = "pw 's3cret\"";

// One PostgreSQL server for the program: a database per data source, the log database also reached as
// "ORDALogMain" (the name the configuration gives it). The data sources carry no login.
class PostgresEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!harness::RunsTestsOf(__FILE__)) return;
    try {
      server = std::make_unique<harness::PostgresServer>();
      server->Start();
      server->RunSql("postgres", std::string("CREATE ROLE ") + kUser + " LOGIN PASSWORD 'pw ''s3cret\"'");
      for (const auto& db : kDatabases) {
        server->CreateDatabase(Lower(db[0]), kUser);
        server->DefineDsn(db[0], Lower(db[0]), "", "");
      }
      server->DefineDsn("ORDALogMain", "ordalog", "", "");
    } catch (const std::exception& e) {
      error = e.what();
      server.reset();
    }
  }
  void TearDown() override { server.reset(); }
  static std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  }

  std::unique_ptr<harness::PostgresServer> server;
  std::string error;
};

PostgresEnvironment* g_postgres =
    static_cast<PostgresEnvironment*>(::testing::AddGlobalTestEnvironment(new PostgresEnvironment));

class PostgresRun : public DatabaseRun {
 protected:
  void SetUp() override {
    ASSERT_NE(g_postgres->server, nullptr) << "PostgreSQL is needed and could not be started: " << g_postgres->error;
    DatabaseRun::SetUp();
    for (const auto& db : kDatabases) {
      g_postgres->server->RunSql(PostgresEnvironment::Lower(db[0]),
                                 "DROP FUNCTION IF EXISTS " + std::string(db[1]) + "(); DROP TABLE IF EXISTS am_version;"
                                 "CREATE TABLE am_version (v text);"
                                 "INSERT INTO am_version VALUES ('7.3.4'); ALTER TABLE am_version OWNER TO gateway;"
                                 "CREATE FUNCTION " + std::string(db[1]) +
                                     "() RETURNS TABLE (version text) AS 'SELECT v FROM am_version' LANGUAGE sql;");
    }
    const std::wstring key = amB64Crypto::GenerateEncodedRC2Key();
    RegistryKey login(qelreg::kSqlUserSection);
    ASSERT_TRUE(login.open(KEY_ALL_ACCESS, true));
    login.setStringValue(L"UserName", hotfixtest::W(kUser));
    login.setStringValue(L"Key", key);
    login.setStringValue(L"PassWord", amB64Crypto::EncryptAndB64(hotfixtest::W(kPassword).c_str(), key.c_str()));
    // The configuration names the log database: node 73's "LogName".
    const std::string config = t + "/config.txt";
    harness::WriteTextFile(config, "[ConfigDataMap]\n\"ReceiveLog\" = 73\n[ConfigData]\nnode 73\n"
                                   "\"LogName\" string \"ORDALogMain\"\n");
    DataManager manager;
    ASSERT_EQ(manager.LoadConfigData(hotfixtest::W(config).c_str(), L"[ConfigData]", L"[ConfigDataMap]", 270), 1);
    const std::wstring source = L"DSN=ORDAConfig;UID=gateway;PWD={" + hotfixtest::W(kPassword) + L"};";
    ASSERT_EQ(manager.SaveConfigData(source.c_str(), L"[ConfigData]"), 1)
        << amwin::ToUtf8(manager.GetLastErrorText().GetStdString());
  }
  std::string Version(const char* database) override {
    return Capture("PGPASSWORD='" + g_postgres->server->SuperUserPassword() +
                   "' psql -X -At -h 127.0.0.1 -p " + std::to_string(g_postgres->server->Port()) +
                   " -U postgres -d " + PostgresEnvironment::Lower(database) + " -c 'SELECT v FROM am_version'")
        .out;
  }
};

TEST_F(PostgresRun, InstallsAndRollsBack) {
  RoundTrip("pgsql");
  // The log database's scripts ran on the data source the configuration names.
  EXPECT_NE(Log().find("\"amsql\" -l 30  -i \"" + pkg +
                       "/ORDALog.pgsql.73HF4.73HF5.sql\" -D ORDALogMain  -o ORDALogMain.log  : Run ok.\r\n"),
            std::string::npos)
      << Log();
  EXPECT_TRUE(Exists(pkg + "/ORDALogMain.log"));
  EXPECT_EQ(Log().find(kPassword), std::string::npos);  // the password never reaches a command line or the log
}

TEST_F(PostgresRun, AFailingThirdScriptLeavesTheOldVersions) { FailingThirdScriptIsUndone(); }

TEST_F(PostgresRun, ADatabaseFailureLeavesTheInstallationWhole) {
  // The replaced folder's rename waits for a restart when the database step fails: the undo must also take
  // back the change recorded for the next start.
  struct Case {
    const char* name;
    std::function<void()> arrange;
    const wchar_t* box;
    std::string newOrdaLog;
  };
  const Case cases[] = {
      {"upgrade", [&] { Shell("touch '" + pkg + "/fail_third'"); }, L"Failed to install DB. ",
       "Database/ORDALog.2005.NEW.sql"},
      {"patch",
       [&] {
         RegistryKey install(L"SOFTWARE\\Ambrel plc\\Tessaly Email Filter\\Install");
         ASSERT_TRUE(install.open(KEY_ALL_ACCESS) && install.deleteValue(L"NewOrdaLog.sql"));
       },
       L"Failed to patch DB. ", ""},
  };
  CBaseThreadHF::SetMoveFolderHook([](const std::wstring& from, const std::wstring&) {
    return from.find(L"web.qel.tmp") == std::wstring::npos;
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Shell("rm -rf '" + backup + "' '" + pkg + "/fail_third' '" + pkg + "/Hotfix.log'");
    c.arrange();
    Snapshot(c.name);
    hotfixtest::RecordingPrompt prompt(IDYES);
    {
      CInstallHFThread run(hotfixtest::W(pkg + "/"), pkg);
      run.SetPrompt(&prompt);
      run.Start();
      EXPECT_EQ(run.Join(), -1);
    }
    ASSERT_FALSE(prompt.boxes.empty());
    EXPECT_EQ(prompt.boxes.back().text, c.box);
    ExpectTreeAsIn(c.name);
    EXPECT_EQ(Versions(), Same("7.3.4\n"));
    EXPECT_EQ(NewOrdaLog(), c.newOrdaLog);
    EXPECT_NE(HotfixNumber("LastHotfixVersion").find("REG_DWORD    0x4"), std::string::npos);
    EXPECT_NE(HotfixNumber("PreviousHotfixVersion").find("REG_DWORD    0x3"), std::string::npos);
    EXPECT_EQ(harness::ReadTextFile(hotfix::PendingOperations::FilePath()), "");
    EXPECT_TRUE(ServiceRunning());
    // Nothing is left for the next start to change.
    const Result pending = Setup("--complete-pending");
    EXPECT_EQ(pending.code, 0) << pending.out;
    ExpectTreeAsIn(c.name);
  }
}

TEST_F(PostgresRun, ADatabaseOfAnotherVersionStopsTheInstall) {
  g_postgres->server->RunSql("ordadashboard", "UPDATE am_version SET v = '7.4.0'");
  const Result r = Setup("--install --yes");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "Install: The current QEL database version is not compatible with this HF.\n");
  EXPECT_FALSE(Exists(backup));
}

}  // namespace
