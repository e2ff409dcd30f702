// The directory recipient cache against a real slapd on loopback: on-query and full-load schemes, escaped
// recipients, domain substitution, two directories with one down, a directory that goes away and comes back
// (fail open, the reachability records once), pools kept across an unchanged reload, and the dump event
// signalled from another process.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "family/ordalogging/CLogInfo.h"
#include "family/ordalogging/CLogThread.h"
#include "family/qelplatform/Tracer.h"
#include "family/qelregistry/LDAPRegistry.h"
#include "platform/win/Utf8.h"
#include "receiveservice/directory/amLDAPCacheDumpThread.h"
#include "receiveservice/directory/amLDAPDirectory.h"
#include "receiveservice/directory/amLDAPManager.h"
#include "receiveservice/tests/DirectoryTestSupport.h"
#include "receiveservice/tests/LogTestSupport.h"
#include "tests/harness/ChildProcess.h"
#include "tests/harness/SlapdServer.h"

namespace {

using harness::SlapdServer;

// Entries user0 to user1199 are made in the directory, and the full-load test checks every one of
// them.
constexpr int kPeople = 1200;
// These two log texts are counted to see whether losing and regaining the directory was logged.
const char kUnreachable[] = "Directory Harvest detection could not be done.";
const char kReachable[] = "Contact with the LDAP server has been re-established.";

class DirectoryCache : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server = new SlapdServer(SlapdServer::PersonEntries(kPeople, "user", "example.test") +
                             SlapdServer::PersonEntry("odd", "odd(1)*\\x@example.test"));
  }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }

  // The server is started before every test because several tests stop it partway through.
  void SetUp() override {
    logtest::InstallMessageBundle();
    logtest::LogText("dirlog", true);
    CLogThread::Instance()->AddLogObject(CLogInfo(0xFFFF, 1, L"dirlog"), L"ORDARCV");
    server->Start();
  }
  // The query thread is stopped so that the next test's Init begins without a running thread. The
  // log objects are removed as well.
  void TearDown() override {
    amLDAPManager::GetInstance()->StopQueryThread();
    CLogThread::Instance()->DeleteLogObjects();
  }

  // The log so far (the log object is closed to flush it, then opened again).
  static std::string Log() {
    CLogThread::Instance()->DeleteLogObjects();
    const std::string text = logtest::LogText("dirlog");
    CLogThread::Instance()->AddLogObject(CLogInfo(0xFFFF, 1, L"dirlog"), L"ORDARCV");
    return text;
  }

  // The cache is told about two domains, which domain substitution switches between.
  static void Init(const std::vector<CLDAPProfile>& profiles, bool substitution = false) {
    dirtest::InitCache(profiles, substitution, L"example.test;example.org");
  }

  static bool Valid(const char* path) { return amLDAPManager::GetInstance()->IsValidAddress(path); }

  // Polls for up to 200 × 50 ms, that is 10 s. In these tests 0 is the on-query scheme and 1 is
  // the full load.
  static bool WaitForScheme(int type) {
    for (int i = 0; i < 200; ++i) {
      if (amLDAPManager::GetInstance()->GetSchemeType() == type) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  static SlapdServer* server;
};

SlapdServer* DirectoryCache::server = nullptr;

struct PathCase {
  const char* path;
  bool valid;
};

// Recipients as clients write them, including filter syntax that must match nothing.
const PathCase kPaths[] = {
    {"<user7@example.test>", true},
    {"<USER7@Example.TEST>", true},
    {"<user7@example.test> NOTIFY=NEVER", true},
    {"<user1199@example.test>", true},
    {"<odd(1)*\\x@example.test>", true},
    {"<nobody@example.test>", false},
    {"<*@example.test>", false},
    {"<*>", false},
    {"<a)(mail=*@example.test>", false},
    {"<user1@example.test)(|(mail=*>", false},
    {"<user1@example.test\\>", false},
    {"<odd(1)?\\x@example.test>", false},
    {"user7@example.test", false},  // without "<" the first character is lost
};

// A fresh Init uses the on-query scheme. Once the server stops, both the valid and the invalid
// answers come from memory. Because no lookup reaches the missing directory, nothing is logged as
// unreachable.
TEST_F(DirectoryCache, OnQuerySchemeAnswersAndRemembers) {
  Init({dirtest::Profile(L"Main", server->Port())});
  EXPECT_EQ(amLDAPManager::GetInstance()->GetSchemeType(), 0);
  for (const PathCase& c : kPaths) EXPECT_EQ(Valid(c.path), c.valid) << c.path;
  // Remembered: the answers stay while the directory is away (nothing failed open).
  server->Stop();
  EXPECT_TRUE(Valid("<user7@example.test>"));
  EXPECT_FALSE(Valid("<nobody@example.test>"));
  EXPECT_EQ(logtest::Count(Log(), kUnreachable), 0);
}

// With substitution on, user5 exists only as example.test but is still found when asked for under
// example.org. After Init without substitution, the same address is invalid.
TEST_F(DirectoryCache, DomainSubstitutionFindsTheAddressUnderTheOtherDomain) {
  Init({dirtest::Profile(L"Main", server->Port())}, true);
  EXPECT_TRUE(Valid("<user5@example.org>"));
  EXPECT_FALSE(Valid("<ghost@example.org>"));
  EXPECT_TRUE(Valid("<user6@example.test>"));
  Init({dirtest::Profile(L"Main", server->Port())}, false);
  EXPECT_FALSE(Valid("<user5@example.org>"));
}

// nobody1 was answered as invalid before the stop. The "gone" addresses asked for while the server
// is down come back valid and stay valid after the restart. They are only asked again once
// Refresh(true) has cleared the cache.
TEST_F(DirectoryCache, ASingleLookupThatFailsOpenIsNotLoggedAndIsKeptUntilTheRefresh) {
  Init({dirtest::Profile(L"Main", server->Port())});
  EXPECT_FALSE(Valid("<nobody1@example.test>"));
  server->Stop();
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(Valid(("<gone" + std::to_string(i) + "@example.test>").c_str()));
  server->Start();
  // Kept as valid: the directory is not asked again before the refresh.
  EXPECT_TRUE(Valid("<gone0@example.test>"));
  EXPECT_TRUE(Valid("<user8@example.test>"));
  amLDAPManager::GetInstance()->Refresh(true);
  EXPECT_FALSE(Valid("<gone0@example.test>"));
  EXPECT_FALSE(Valid("<gone1@example.test>"));
  const std::string log = Log();
  EXPECT_EQ(logtest::Count(log, kUnreachable), 0) << log;
  EXPECT_EQ(logtest::Count(log, kReachable), 0) << log;
}

// The first profile points at a free loopback port where nothing listens, so each lookup has to go
// on to the second directory.
TEST_F(DirectoryCache, LookupsGoOnToTheSecondDirectoryWhenTheFirstIsDown) {
  Init({dirtest::Profile(L"A-down", harness::FreeLoopbackPort()), dirtest::Profile(L"B-up", server->Port())});
  EXPECT_TRUE(Valid("<user9@example.test>"));
  EXPECT_TRUE(Valid("<user10@example.test>"));
  // Not found in the second, and the first could not say: valid (fail open).
  EXPECT_TRUE(Valid("<nobody@example.test>"));
  Init({dirtest::Profile(L"B-up", server->Port())});
  EXPECT_FALSE(Valid("<nobody@example.test>"));
}

// The registry flag is written before Init, and Refresh(true) then loads every address. After the
// server stops, a miss is answered as invalid without asking the directory. The second refresh
// fails, which leaves scheme 0 and turns misses valid. Exactly one unreachable line is logged. The
// flag is cleared and written again at the end.
TEST_F(DirectoryCache, FullLoadHoldsEveryAddressAndFallsBackWhenItFails) {
  LDAPRegistry registry;
  registry.setCacheThreadComplete(true);
  ASSERT_TRUE(registry.write());
  Init({dirtest::Profile(L"Main", server->Port())});
  amLDAPManager::GetInstance()->Refresh(true);
  ASSERT_TRUE(WaitForScheme(1));
  for (int i = 0; i < kPeople; ++i) {
    const std::string path = "<user" + std::to_string(i) + "@example.test>";
    ASSERT_TRUE(Valid(path.c_str())) << path;
  }
  EXPECT_TRUE(Valid("<odd(1)*\\x@example.test>"));
  // Invalid at once: the directory is not asked (it is not even there).
  server->Stop();
  EXPECT_FALSE(Valid("<nobody@example.test>"));
  EXPECT_FALSE(Valid("<*@example.test>"));
  // A full load that fails leaves an empty on-query scheme, which fails open.
  amLDAPManager::GetInstance()->Refresh(true);
  ASSERT_TRUE(WaitForScheme(0));
  EXPECT_TRUE(Valid("<nobody@example.test>"));
  const std::string log = Log();
  EXPECT_EQ(logtest::Count(log, kUnreachable), 1) << log;
  registry.setCacheThreadComplete(false);
  ASSERT_TRUE(registry.write());
}

// The directory object is used on its own. One lookup leaves one idle connection. Reloading the
// same profile keeps that connection, while reloading with a new password drops it.
TEST_F(DirectoryCache, AnUnchangedReloadKeepsTheConnectionsAndAChangedPasswordDropsThem) {
  amLDAPDirectory directory({dirtest::Profile(L"Main", server->Port())});
  EXPECT_TRUE(directory.IsValidAddress("user1@example.test"));
  EXPECT_EQ(directory.IdleConnections(L"Main"), 1u);
  directory.UpdateProfiles({dirtest::Profile(L"Main", server->Port())});
  EXPECT_EQ(directory.IdleConnections(L"Main"), 1u);
  CLDAPProfile changed = dirtest::Profile(L"Main", server->Port());
  changed.SetPassword(L"another");
  directory.UpdateProfiles({changed});
  EXPECT_EQ(directory.IdleConnections(L"Main"), 0u);
}

// Dump-level tracing is needed for the cache lines to reach the trace file. The signalling program
// is given the dumper's event name and has 10 s to exit with 0.
TEST_F(DirectoryCache, TheDumpEventFromAnotherProcessWritesTheCacheToTheTrace) {
  Tracer::GetInstance().SetLevel(Tracer::kLevelDump);
  Init({dirtest::Profile(L"Main", server->Port())});
  EXPECT_TRUE(Valid("<user42@example.test>"));
  EXPECT_FALSE(Valid("<nobody42@example.test>"));
  amLDAPCacheDumpThread dumper;
  ASSERT_TRUE(dumper.Start());
  harness::SpawnOptions options;
  options.argv = {AMSIGNAL_PATH, amwin::ToUtf8(dumper.GetEventName())};
  std::string output;
  ASSERT_EQ(harness::RunProgram(options, output, std::chrono::seconds(10)), 0) << output;
  const std::string wanted = "Valid Email Address user42@example.test : Found in DHA cache";
  std::string trace;
  // The dump thread writes to the trace file after the signal, so the file is read again every 25
  // ms, up to 200 times, until the wanted line appears.
  for (int i = 0; i < 200 && trace.find(wanted) == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    trace = logtest::ReadAll(Tracer::GetInstance().GetFilePath());
  }
  EXPECT_NE(trace.find(wanted), std::string::npos);
  // The negative answer is in the dump as well, so the cache keeps both kinds of answer.
  EXPECT_NE(trace.find("Non-Valid Email Address nobody42@example.test : Found in DHA cache"), std::string::npos);
  Tracer::GetInstance().SetLevel(Tracer::kLevelError);
}

}  // namespace
