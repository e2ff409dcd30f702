// End to end, as the service account would attack root's administration server: it binds the server's pipe
// name first, or plants a link where root looks for a service's pipe (at the name, or in place of the pipe
// folder) that leads to a socket of root's in a folder only root may enter. Root's server must serve all the
// same, and root's console and server must neither talk to the account's socket nor reach root's through a link.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "family/adminserver/tests/AdminServerTestSupport.h"
#include "family/propstore/CAdminRequest.h"
#include "family/propstore/CAdminResponse.h"
#include "family/propstore/DataManager.h"
#include "family/propstore/HTTPDataManager.h"
#include "platform/win/Utf8.h"
#include "tests/harness/ChildProcess.h"
#include "tests/harness/InstallRoot.h"
#include "tests/harness/PlantedListener.h"
#include "tests/harness/UnityId.h"
#include "tests/harness/Wait.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const wchar_t* kSource = L"DSN=ORDAConfig;";
constexpr const char* kServicePipe = "ReceiveServicePipe-KYR-E4B7B963-729C-11d6-B8C7-0002552A1CD7";
constexpr DWORD kAskTimeoutMs = 15000;  // above the server's own wait for a service

class PlantedByTheAccount : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0u, ::geteuid()) << "playing the service account against root's server needs root";
    root_ = harness::PrepareInstallRoot(AM_BUILD_RESOURCES);
    harness::ServiceAccountIds(uid_, gid_);
    webPort_ = harness::FreeLoopbackPort();
    ASSERT_EQ(0, admintest::ImportServiceRegistry(webPort_));
    DataManager config(false);
    ASSERT_NE(0, config.LoadConfigData(AM_SOURCE_CONFIG, L"[ConfigData]", L"[ConfigDataMap]", 270));
    config.UpdateData(L"SMTPReceiver", L"SMTPSEnabled", 0);
    ASSERT_NE(0, config.SaveConfigData(kSource, L"[ConfigData]"));
    // The layout an installation has: root's root, entered by the account's group; run/ and run/pipe the account's.
    ASSERT_EQ(0, ::chown(root_.c_str(), 0, gid_));
    ASSERT_EQ(0, ::chmod(root_.c_str(), 0750));
    fs::create_directories(root_ / "run");
    ASSERT_EQ(0, ::chown((root_ / "run").c_str(), uid_, gid_));
    ASSERT_EQ(0, ::chmod((root_ / "run").c_str(), 0750));
    ASSERT_EQ(0, AsAccount([&] { return ::mkdir(Path("run/pipe").c_str(), 0750) == 0 ? 0 : 1; }));
    // Beside the installation, a folder only root may enter, with a server of root's in it.
    victims_ = root_.parent_path() / ("rootonly-" + root_.filename().string());
    fs::remove_all(victims_);
    fs::create_directories(victims_);
    ASSERT_EQ(0, ::chmod(victims_.c_str(), 0700));
  }

  void TearDown() override {
    admin_.Stop(SIGTERM, 10s);
    fs::remove_all(victims_);
  }

  std::string Path(const std::string& below) const { return (root_ / below).string(); }
  int AsAccount(const std::function<int()>& body) const { return harness::RunAsUser(uid_, gid_, body); }

  void StartAdmin() {
    harness::SpawnOptions options;
    options.argv = {AMADMINSRV_PATH, "DSN=ORDAConfig;"};
    options.outputFile = Path("admin.out");
    admin_.Start(options);
  }

  // What the console gets for a request through the administration server; false when the transfer fails.
  bool Ask(HTTPDataManager& client, int code, int service, CAdminResponse& answer) {
    CAdminRequest request(code, service, 1);
    return client.TransferDataStore(request, answer, 8192, kAskTimeoutMs) != FALSE;
  }

  fs::path root_;
  fs::path victims_;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  int webPort_ = 0;
  harness::ChildProcess admin_;
};

TEST_F(PlantedByTheAccount, ItsSocketAtTheServersNameIsNeitherInTheWayNorAsked) {
  const std::string name = "AdminServer-" + std::to_string(webPort_);
  harness::PlantedListener planted(Path("run/pipe/" + name), uid_, gid_);
  ASSERT_EQ(0, planted.BindError());
  StartAdmin();
  HTTPDataManager console(L"localhost", static_cast<UINT>(webPort_), L"", L"");
  CAdminResponse answer;
  // The configuration comes from root's server: the account's socket is never asked.
  ASSERT_TRUE(harness::WaitUntil([&] { return console.Init(1) && Ask(console, 28, 1, answer); }, 30s))
      << "no configuration from root's server";
  EXPECT_NE(nullptr, answer.GetParamObject(RUNTIME_CLASS(DataManager)));
  EXPECT_TRUE(admin_.IsRunning());
  EXPECT_EQ(0, planted.Finish().connections);
  // And the account cannot put a name where root's server lives.
  struct stat folder {};
  ASSERT_EQ(0, ::lstat(Path("pipe").c_str(), &folder));
  EXPECT_TRUE(S_ISDIR(folder.st_mode));
  EXPECT_EQ(0u, folder.st_uid);
  EXPECT_EQ(0u, folder.st_mode & 022);
  harness::PlantedListener intruder(Path("pipe/" + name + "x"), uid_, gid_);
  EXPECT_NE(0, intruder.BindError());
}

// Started as the account, as ./run.sh and systemd start it, the service answers root's server: the account is who
// serves the service's pipe.
TEST_F(PlantedByTheAccount, TheServiceRunAsTheAccountAnswersRootsServer) {
  for (const char* folder : {"queue", "queue/received", "log", "tmp"}) {
    fs::create_directories(root_ / folder);
    ASSERT_EQ(0, ::chown(Path(folder).c_str(), uid_, gid_));
  }
  fs::create_directories(root_ / "lock");
  ASSERT_EQ(0, ::chown(Path("lock").c_str(), 0, gid_));
  ASSERT_EQ(0, ::chmod(Path("lock").c_str(), 0750));
  std::ofstream(Path("lock/ORDARCV.lock")).close();
  ASSERT_EQ(0, ::chown(Path("lock/ORDARCV.lock").c_str(), 0, gid_));
  ASSERT_EQ(0, ::chmod(Path("lock/ORDARCV.lock").c_str(), 0640));
  // The configuration root's, readable by the account's group, as a root start leaves it.
  ASSERT_EQ(0, std::system(("chgrp -R " + std::to_string(gid_) + " '" + Path("data") + "' '" + Path("registry") +
                            "' && chmod -R g+rX '" + Path("data") + "' '" + Path("registry") + "'")
                               .c_str()));
  harness::SpawnOptions options;
  options.argv = {ORDARCV_PATH};
  options.uid = uid_;
  options.gid = gid_;
  options.outputFile = Path("service.out");
  harness::ChildProcess receive;
  receive.Start(options);
  StartAdmin();
  HTTPDataManager console(L"localhost", static_cast<UINT>(webPort_), L"", L"");
  auto state = [&] {
    CAdminResponse answer;
    int value = -1;
    return console.Init(1) && Ask(console, 34, 4, answer) && answer.GetParam(value) ? value : -1;
  };
  ASSERT_TRUE(harness::WaitUntil([&] { return !receive.IsRunning() || state() == 1; }, 60s));
  ASSERT_TRUE(receive.IsRunning()) << "the service run as the account ended; see service.out";
  EXPECT_EQ(1, state());
  CAdminResponse statistics;
  EXPECT_TRUE(Ask(console, 4, 1, statistics));
  receive.Stop(SIGTERM, 30s);
}

TEST_F(PlantedByTheAccount, ALinkToRootsSocketLeadsRootNowhere) {
  const std::string victim = (victims_ / kServicePipe).string();
  struct Planting {
    const char* what;
    std::function<int()> plant;  // run as the account
  };
  const std::string atName = Path("run/pipe/") + kServicePipe;
  const Planting plantings[] = {
      {"a link at the service's pipe name", [&] { return ::symlink(victim.c_str(), atName.c_str()) == 0 ? 0 : 1; }},
      {"a link in place of the pipe folder",
       [&] {
         return ::rename(Path("run/pipe").c_str(), Path("run/pipe.old").c_str()) == 0 &&
                        ::symlink(victims_.c_str(), Path("run/pipe").c_str()) == 0
                    ? 0
                    : 1;
       }},
  };
  StartAdmin();
  HTTPDataManager console(L"localhost", static_cast<UINT>(webPort_), L"", L"");
  ASSERT_TRUE(harness::WaitUntil([&] { return console.Init(1) != 0; }, 30s)) << "root's server did not start";
  for (const Planting& p : plantings) {
    SCOPED_TRACE(p.what);
    harness::PlantedListener rootsServer(victim, 0, 0);
    ASSERT_EQ(0, rootsServer.BindError());
    ASSERT_EQ(0, AsAccount(p.plant));
    // The server's state request, a forwarded request, and the console going to the pipe itself.
    CAdminResponse answer;
    ASSERT_TRUE(Ask(console, 34, 4, answer));
    int state = -1;
    answer.GetParam(state);
    EXPECT_EQ(0, state);
    EXPECT_FALSE(Ask(console, 4, 1, answer));
    HTTPDataManager direct((L"\\\\.\\pipe\\" + amwin::FromUtf8(kServicePipe)).c_str(), 0, L"", L"");
    EXPECT_FALSE(direct.Init(1));
    ASSERT_TRUE(direct.Init(0));
    EXPECT_FALSE(Ask(direct, 4, 1, answer));
    const harness::PlantedListener::Seen seen = rootsServer.Finish();
    EXPECT_EQ(0, seen.connections);
    EXPECT_EQ(0, seen.bytes);
    // Back to the layout for the next planting.
    fs::remove(Path("run/pipe/") + kServicePipe);
    if (fs::is_symlink(Path("run/pipe"))) {
      fs::remove(Path("run/pipe"));
      fs::rename(Path("run/pipe.old"), Path("run/pipe"));
    }
    fs::remove(victim);
  }
  EXPECT_TRUE(admin_.IsRunning());
}

}  // namespace AM_UNITY_ID
}  // namespace
