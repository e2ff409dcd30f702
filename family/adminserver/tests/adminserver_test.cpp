// End to end: the receive service and the administration server started on loopback, asked through
// HTTPDataManager as the console asks: configuration, state, forwarded statistics and pause, console log
// lines of the real log file, and what a stopped service gives.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "family/adminserver/ConsoleLogTail.h"
#include "family/adminserver/tests/AdminServerTestSupport.h"
#include "family/ordalogging/LogLineFormat.h"
#include "family/propstore/CAdminRequest.h"
#include "family/propstore/CAdminResponse.h"
#include "family/propstore/DataManager.h"
#include "family/propstore/HTTPDataManager.h"
#include "family/propstore/IDataStoreData.h"
#include "platform/afx/AfxList.h"
#include "platform/registry/Registry.h"
#include "platform/win/Utf8.h"
#include "tests/harness/ChildProcess.h"
#include "tests/harness/InstallRoot.h"
#include "tests/harness/Wait.h"

namespace {

namespace fs = std::filesystem;
constexpr std::chrono::milliseconds kPoll(100);
using Clock = std::chrono::steady_clock;

constexpr const wchar_t* kSource = L"DSN=ORDAConfig;";

class AdminServer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { harness::PrepareInstallRoot(AM_BUILD_RESOURCES); }

  void SetUp() override {
    root_ = getenv("AM_ROOT");
    webPort_ = harness::FreeLoopbackPort();
    ASSERT_EQ(0, admintest::ImportServiceRegistry(webPort_));
    DataManager config(false);
    ASSERT_NE(0, config.LoadConfigData(AM_SOURCE_CONFIG, L"[ConfigData]", L"[ConfigDataMap]", 270));
    config.UpdateData(L"SMTPReceiver", L"SMTPPort", harness::FreeLoopbackPort());
    config.UpdateData(L"SMTPReceiver", L"SMTPSEnabled", 0);
    config.UpdateData(L"SMTPReceiver", L"TLSEnabled", 0);
    admintest::ConsoleLogOnly(config);
    ASSERT_NE(0, config.SaveConfigData(kSource, L"[ConfigData]"));
    admintest::StartReceiveAndAdmin(receive_, ORDARCV_PATH, admin_, AMADMINSRV_PATH);
    client_ = std::make_unique<HTTPDataManager>(L"localhost", webPort_, L"", L"");
    ASSERT_TRUE(harness::WaitUntil([&] { return client_->Init(1) != 0; }, std::chrono::seconds(30), kPoll))
        << "the administration server did not start";
    ASSERT_TRUE(harness::WaitUntil([&] { return State(1) == 1; }, std::chrono::seconds(60), kPoll))
        << "the receive service did not start";
  }


  // One request through the server; false when the transfer fails.
  bool Ask(int code, int service, CAdminResponse& answer) {
    CAdminRequest request(code, service, 1);
    return client_->TransferDataStore(request, answer, 8192, 0) != FALSE;
  }

  // The state the server gives for a service type; -1 when the transfer fails.
  int State(int type) {
    CAdminResponse answer;
    int code = type == 8 ? 91 : type + 33;
    if (!Ask(code, 4, answer) || answer.GetResponseType() != code) return -1;
    int state = -1;
    answer.GetParam(state);
    return state;
  }

  std::wstring Statistic(const wchar_t* key) {
    CAdminResponse answer;
    if (!Ask(4, 1, answer) || answer.GetResponseType() != 4 || answer.GetService() != 1) return L"<no answer>";
    auto* stats = static_cast<DataStore*>(answer.GetParamObject(RUNTIME_CLASS(DataStore)));
    IDataStoreData* value = nullptr;
    CString text(L"<missing>");
    POSITION pos = nullptr;
    if (stats != nullptr && stats->GetData(key, value)) value->GetString(pos, text);
    return text.GetString();
  }

  std::vector<std::wstring> ConsoleLines(bool& ok) {
    CAdminResponse answer;
    CStringList list;
    ok = Ask(41, 5, answer) && answer.GetResponseType() == 41 && answer.GetService() == 5 && answer.GetParam(list);
    std::vector<std::wstring> out;
    for (POSITION pos = list.GetHeadPosition(); pos != nullptr;) out.push_back(list.GetNext(pos).GetString());
    return out;
  }

  // Today's console log file as the server should report it, read here on its own.
  std::vector<std::wstring> FileLines() {
    std::string path = ordalog::DailyLogPath((root_ / "log").string(), "console", ordalog::DateKey(std::time(nullptr)));
    std::ifstream in(path, std::ios::binary);
    std::vector<std::wstring> out;
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) out.push_back(std::to_wstring(n) + L";" + amwin::FromUtf8(line));
    return out;
  }

  fs::path root_;
  int webPort_ = 0;
  harness::ChildProcess receive_;
  harness::ChildProcess admin_;
  std::unique_ptr<HTTPDataManager> client_;
};

TEST_F(AdminServer, RunningServiceAnswersThroughTheServer) {
  EXPECT_EQ(1, State(1));
  for (int type : {2, 3, 6, 7, 8}) EXPECT_EQ(0, State(type)) << type;

  EXPECT_NE(L"<no answer>", Statistic(L"TotalConnections"));
  // The admin socket answers before the service has started; a pause before that is not one.
  ASSERT_TRUE(harness::WaitUntil(
      [&] {
        for (const std::wstring& line : FileLines()) {
          if (line.find(L"Receive service started") != std::wstring::npos) return true;
        }
        return false;
      },
      std::chrono::seconds(60), kPoll));
  // Pause and resume go to the service and come back; each leaves a line in the console log.
  CAdminResponse answer;
  ASSERT_TRUE(Ask(2, 1, answer));
  int result = 0;
  EXPECT_EQ(2, answer.GetResponseType());
  EXPECT_TRUE(answer.GetParam(result));
  EXPECT_EQ(1, result);
  ASSERT_TRUE(Ask(3, 1, answer));

  // The log thread writes the two lines a moment after the answers: wait until both are in the file.
  std::vector<std::wstring> lines;
  bool ok = false, paused = false, resumed = false;
  EXPECT_TRUE(harness::WaitUntil(
      [&] {
        lines = ConsoleLines(ok);
        paused = resumed = false;
        for (const std::wstring& line : lines) {
          paused |= line.find(L"Receive service paused") != std::wstring::npos;
          resumed |= line.find(L"Receive service resumed") != std::wstring::npos;
        }
        return ok && paused && resumed && lines == FileLines();
      },
      std::chrono::seconds(30), kPoll))
      << "lines " << lines.size() << " file " << FileLines().size() << " paused " << paused << " resumed " << resumed;
}

TEST_F(AdminServer, ConfigurationIsTheStoresOwn) {
  CAdminResponse answer;
  ASSERT_TRUE(Ask(28, 1, answer));
  EXPECT_EQ(28, answer.GetResponseType());
  auto* served = static_cast<DataManager*>(answer.GetParamObject(RUNTIME_CLASS(DataManager)));
  ASSERT_NE(nullptr, served);
  DataManager stored(false);
  ASSERT_NE(0, stored.LoadConfigData(kSource, L"[ConfigData]", L"[ConfigDataMap]", 270));
  fs::path a = root_ / "served.txt", b = root_ / "stored.txt";
  ASSERT_NE(0, served->SaveConfigData(a.wstring().c_str(), L"[ConfigData]"));
  ASSERT_NE(0, stored.SaveConfigData(b.wstring().c_str(), L"[ConfigData]"));
  auto read = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_EQ(read(b), read(a));
  EXPECT_NE(std::string::npos, read(a).find("ReceiveLogObject5"));

  // A save reaches the next answer.
  stored.UpdateData(L"SMTPReceiver", L"ComputerNameToUse", L"changed.example.test");
  ASSERT_NE(0, stored.SaveConfigData(kSource, L"[ConfigData]"));
  CAdminResponse again;
  ASSERT_TRUE(Ask(28, 1, again));
  served = static_cast<DataManager*>(again.GetParamObject(RUNTIME_CLASS(DataManager)));
  ASSERT_NE(nullptr, served);
  ASSERT_NE(0, served->SaveConfigData(a.wstring().c_str(), L"[ConfigData]"));
  EXPECT_NE(std::string::npos, read(a).find("changed.example.test"));
}

TEST_F(AdminServer, StoppedServiceHasStateZeroAndItsTransfersFail) {
  receive_.Stop(SIGKILL, std::chrono::seconds(5));
  EXPECT_EQ(0, State(1));
  CAdminResponse answer;
  EXPECT_FALSE(Ask(4, 1, answer));
  bool ok = true;
  ConsoleLines(ok);
  EXPECT_FALSE(ok);
  // Code 40 without settings is the state of type 7; an unknown service type fails.
  EXPECT_EQ(0, State(7));
  EXPECT_FALSE(Ask(4, 5, answer));
  EXPECT_TRUE(Ask(28, 1, answer));
}

}  // namespace
