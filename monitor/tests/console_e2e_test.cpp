// End to end, as the console uses the receive parameters: the receive service and the administration
// server on loopback; a client sends three messages from 127.0.0.2 and one from 127.0.0.3 is refused by the
// policy; the state, the statistics and the console log lines come through the parameter object; a greeting
// changed through it, saved and reloaded through the server reaches the next client; a stopped service
// gives state 0 and the stopped lines.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "family/adminserver/tests/AdminServerTestSupport.h"
#include "family/ordalogging/LogLineFormat.h"
#include "family/propstore/CAdminRequest.h"
#include "family/propstore/CAdminResponse.h"
#include "family/propstore/DataManager.h"
#include "family/propstore/HTTPDataManager.h"
#include "monitor/CReceiveServiceParams.h"
#include "monitor/tests/MonitorTestRoot.h"
#include "platform/registry/Registry.h"
#include "platform/win/Utf8.h"
#include "platform/win/WinError.h"
#include "tests/harness/ChildProcess.h"
#include "tests/harness/Wait.h"

namespace {

constexpr std::chrono::milliseconds kPoll(100);

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const wchar_t* kSource = L"DSN=ORDAConfig;";

// The client side, in Python's smtplib: "send PORT" sends three messages from 127.0.0.2 in one session,
// then opens one connection from 127.0.0.3 and prints its first reply; "banner PORT" prints the greeting.
constexpr const char* kClient = R"(
import smtplib, socket, sys
mode, port = sys.argv[1], int(sys.argv[2])
if mode == "send":
    with smtplib.SMTP("127.0.0.1", port, timeout=30, source_address=("127.0.0.2", 0)) as client:
        for n in range(3):
            client.sendmail("alice@outside.test", ["bob@example.test"], "Subject: %d\r\n\r\nbody %d\r\n" % (n, n))
    with socket.create_connection(("127.0.0.1", port), timeout=30, source_address=("127.0.0.3", 0)) as peer:
        print(peer.recv(4096).decode().strip())
else:
    client = smtplib.SMTP(timeout=30, source_address=("127.0.0.2", 0))
    code, text = client.connect("127.0.0.1", port)
    print(code, text.decode())
    client.quit()
)";

std::vector<std::wstring> Values(CServiceParameters& params) {
  ServiceStatusList list;
  params.AddStatsData(&list);
  std::vector<std::wstring> out;
  for (POSITION pos = list.GetHeadPosition(); pos != nullptr;) {
    const ServiceStatusItem& item = list.GetNext(pos);
    out.push_back(item.m_nForm == ServiceStatusItem::kText ? std::wstring(item.m_strValue.GetString())
                                                           : std::to_wstring(item.m_nValue));
  }
  return out;
}

class ConsoleEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = monitortest::PrepareRoot();
    webPort_ = harness::FreeLoopbackPort();
    smtpPort_ = harness::FreeLoopbackPort();
    ASSERT_EQ(0, admintest::ImportServiceRegistry(webPort_));
    DataManager config(false);
    ASSERT_NE(0, config.LoadConfigData(AM_SOURCE_CONFIG, L"[ConfigData]", L"[ConfigDataMap]", 270));
    // The console's own edit of the receive settings, through the parameter object.
    CReceiveServiceParams setup(1);
    setup.ReadConfigData(&config);
    ReceiveServiceConfig& c = setup.getConfig();
    c.setSMTPPort(static_cast<unsigned>(smtpPort_));
    c.setIsSMTPSEnabled(false);
    c.setIsTLSEnabled(false);
    c.setDenyConnectionsFromOtherIPs(true);
    c.setMailRelays({MailRelay(L"127.0.0.2;client;1;0;1")});
    c.setGreetingText(L"first greeting");
    ASSERT_EQ(1, setup.WriteConfigData(&config));
    admintest::ConsoleLogOnly(config);
    ASSERT_NE(0, config.SaveConfigData(kSource, L"[ConfigData]"));
    admintest::StartReceiveAndAdmin(receive_, ORDARCV_PATH, admin_, AMADMINSRV_PATH);
    client_ = std::make_unique<HTTPDataManager>(L"localhost", webPort_, L"", L"");
    ASSERT_TRUE(harness::WaitUntil([&] { return client_->Init(1) != 0; }, std::chrono::seconds(30), kPoll))
        << "the administration server did not start";

    holder_ = std::make_unique<CReceiveServiceParams>(1);
    pParams_ = holder_.get();
    store_.LoadConfigData(kSource, L"[ConfigData]", L"[ConfigDataMap]", 270);
    pParams_->ReadLogData(&store_);
    pParams_->ReadConfigData(&store_);
    ASSERT_TRUE(
        harness::WaitUntil([&] { return pParams_->GetServiceState(client_.get()) == 1 && pParams_->GetState() == 1; },
                           std::chrono::seconds(60), kPoll))
        << "the receive service did not start";
    // The admin socket answers before the SMTP port is open.
    ASSERT_TRUE(harness::WaitUntil([&] { return PortOpen(); }, std::chrono::seconds(60), kPoll))
        << "the SMTP port did not open";
  }

  bool PortOpen() const {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(smtpPort_));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool open = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return open;
  }

  std::string Client(const char* mode) {
    harness::SpawnOptions options;
    options.argv = {"/usr/bin/python3", "-c", kClient, mode, std::to_string(smtpPort_)};
    std::string output;
    EXPECT_EQ(0, harness::RunProgram(options, output, std::chrono::seconds(60))) << output;
    return output;
  }

  std::vector<std::wstring> FileLines() {
    std::string path = ordalog::DailyLogPath((root_ / "log").string(), "console", ordalog::DateKey(std::time(nullptr)));
    std::ifstream in(path, std::ios::binary);
    std::vector<std::wstring> out;
    for (std::string line; std::getline(in, line);) out.push_back(amwin::FromUtf8(line));
    return out;
  }

  std::vector<std::wstring> ConsoleLines() {
    std::vector<std::wstring> out;
    CConsoleLogData& log = pParams_->GetConsoleLog();
    for (POSITION pos = log.GetHeadPosition(); pos != nullptr;) out.push_back(log.GetNext(pos).GetString());
    return out;
  }

  fs::path root_;
  int webPort_ = 0;
  int smtpPort_ = 0;
  harness::ChildProcess receive_;
  harness::ChildProcess admin_;
  std::unique_ptr<HTTPDataManager> client_;
  DataManager store_{false};
  // Made once the root holds the resource bundles.
  std::unique_ptr<CReceiveServiceParams> holder_;
  CReceiveServiceParams* pParams_ = nullptr;
};

TEST_F(ConsoleEndToEnd, StatisticsLogLinesGreetingAndStop) {
  EXPECT_NE(std::string::npos, Client("send").find("421")) << "127.0.0.3 was not refused";

  // Phase 0: statistics.
  ASSERT_EQ(0, pParams_->GetRequestPhase());
  ASSERT_TRUE(harness::WaitUntil(
      [&] {
        pParams_->GetStatusInfo(client_.get(), 0);  // statistics
        pParams_->GetStatusInfo(client_.get(), 0);  // console lines
        return pParams_->GetStatistics().m_strDeniedConnections == L"1";
      },
      std::chrono::seconds(30), kPoll));
  std::vector<std::wstring> values = Values(*pParams_);
  ASSERT_EQ(7u, values.size());
  EXPECT_EQ(L"0", values[0]);       // running, not paused
  EXPECT_FALSE(values[1].empty());  // uptime
  EXPECT_EQ(L"3", values[2]);       // Total Messages
  EXPECT_EQ(L"3", values[4]);       // Total connections: the port probe, the session, the refused one
  EXPECT_EQ(L"1", values[6]);       // Denied

  // Phase 1: the lines of the real console log file.
  ASSERT_TRUE(harness::WaitUntil(
      [&] {
        pParams_->GetStatusInfo(client_.get(), 1);
        return !FileLines().empty() && ConsoleLines() == FileLines();
      },
      std::chrono::seconds(30), kPoll))
      << ConsoleLines().size() << " lines against " << FileLines().size();
  EXPECT_EQ(1, pParams_->GetConsoleLog().TakeNewLinesFlag());

  // A greeting changed through the parameters, saved, and reloaded through the server.
  EXPECT_NE(std::string::npos, Client("banner").find("first greeting"));
  pParams_->getConfig().setGreetingText(L"changed through the console");
  ASSERT_EQ(1, pParams_->WriteConfigData(&store_));
  ASSERT_NE(0, store_.SaveConfigData(kSource, L"[ConfigData]"));
  CAdminRequest reload(1, 1, 1);
  CAdminResponse answer;
  // The service answers a reload with nothing: an empty answer.
  ASSERT_TRUE(client_->TransferDataStore(reload, answer, 8192, 0) || GetLastError() == ERROR_NO_DATA);
  EXPECT_TRUE(
      harness::WaitUntil([&] { return Client("banner").find("changed through the console") != std::string::npos; },
                         std::chrono::seconds(30), kPoll));

  // Stopped: state 0, the stopped lines.
  receive_.Stop(SIGTERM, std::chrono::seconds(30));
  ASSERT_EQ(1, pParams_->GetServiceState(client_.get()));
  EXPECT_EQ(0, pParams_->GetState());
  EXPECT_EQ((std::vector<std::wstring>{L"3", L""}), Values(*pParams_));
  const int phase = pParams_->GetRequestPhase();
  EXPECT_EQ(0, pParams_->GetStatusInfo(client_.get(), 0)) << "a stopped service answers no statistics";
  EXPECT_NE(phase, pParams_->GetRequestPhase()) << "the cycle moves on after a failure";
}

}  // namespace
