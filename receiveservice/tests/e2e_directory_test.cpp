// End to end: the receive service program with directory-harvest detection on, its directory connection named
// in the configuration and served by a real slapd: RCPT is checked against the directory, the named dump event
// signalled with amsignal writes the cache into the program's trace, and with no connection named the
// service says so in its log.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "family/kyrldap/CLDAPProfileManager.h"
#include "family/propstore/DataManager.h"
#include "platform/afx/AfxList.h"
#include "platform/registry/Registry.h"
#include "receiveservice/tests/DirectoryTestSupport.h"
#include "receiveservice/tests/LogTestSupport.h"
#include "receiveservice/tests/TransactionTestSupport.h"
#include "tests/harness/ChildProcess.h"
#include "tests/harness/SlapdServer.h"

namespace {

namespace fs = std::filesystem;

bool WaitFor(const std::function<bool()>& condition, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return condition();
}

class DirectoryService : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const char* root = std::getenv("AM_ROOT");
    ASSERT_NE(root, nullptr);
    fs::remove_all(root);
    fs::create_directories(fs::path(root) / "queue" / "received");
    fs::create_symlink(AM_BUILD_RESOURCES, fs::path(root) / "resources");
    ASSERT_EQ(0, amwin::RegImportText("Windows Registry Editor Version 5.00\r\n\r\n"
                                      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Ambrel plc\\Tessaly Email Filter\\SMTP]\r\n"
                                      "\"IPAddressToBindTo\"=\"127.0.0.1\"\r\n"
                                      "\"ServerThreadPoolCount\"=dword:00000002\r\n"
                                      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Ambrel plc\\Tessaly Email Filter\\Trace]\r\n"
                                      "\"TraceLevel\"=dword:00000003\r\n"));
    server = new harness::SlapdServer(harness::SlapdServer::PersonEntries(20, "user", "example.test"));
  }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }

  // Starts the program with harvest detection on and `connection` (empty: none) as its directory.
  void StartService(const wchar_t* connection) {
    DataManager config(false);
    ASSERT_NE(0, config.LoadConfigData(AM_SOURCE_CONFIG, L"[ConfigData]", L"[ConfigDataMap]", 270));
    m_nPort = harness::FreeLoopbackPort();
    config.UpdateData(L"SMTPReceiver", L"SMTPPort", m_nPort);
    config.UpdateData(L"SMTPReceiver", L"SMTPSEnabled", 0);
    config.UpdateData(L"SMTPReceiver", L"TLSEnabled", 0);
    config.UpdateData(L"SMTPReceiver", L"DHADetectionEnabled", 1);
    config.UpdateData(L"SMTPReceiver", L"MaxInvalidAddrsPerConForDHA", 50);
    config.UpdateData(L"ReceiveLogObject1", L"LogMask", 0xFFFF);
    config.UpdateData(L"ReceiveLogObject1", L"Enable", 1);
    config.UpdateData(L"ReceiveLogObject1", L"LogName", L"e2edirectory");
    CStringList names;
    if (*connection != L'\0') names.AddTail(connection);
    config.UpdateData(L"LDAPConnections", L"Moniker", names);
    CLDAPProfileManager(&config).UpdateConnectionData(dirtest::Profile(L"Main", server->Port()));
    ASSERT_NE(0, config.SaveConfigData(L"DSN=ORDAConfig;", L"[ConfigData]"));
    harness::SpawnOptions options;
    options.argv = {ORDARCV_PATH};
    options.outputFile = std::string(std::getenv("AM_ROOT")) + "/ordarcv.out";
    m_Service.Start(options);
    ASSERT_TRUE(WaitFor([&] { return m_Client.Connect(static_cast<uint16_t>(m_nPort)); }, 60)) << "no service";
    ASSERT_EQ(m_Client.Reply().substr(0, 4), "220 ");
  }

  void TearDown() override { m_Service.Stop(SIGTERM, std::chrono::seconds(20)); }

  static harness::SlapdServer* server;
  harness::ChildProcess m_Service;
  txtest::SmtpClient m_Client;
  int m_nPort = 0;
};

harness::SlapdServer* DirectoryService::server = nullptr;

TEST_F(DirectoryService, RecipientsAreCheckedAndTheDumpEventWritesTheCache) {
  StartService(L"Main");
  ASSERT_EQ(m_Client.Ask("EHLO client.test").substr(0, 4), "250 ");
  ASSERT_EQ(m_Client.Ask("MAIL FROM:<s@example.org>").substr(0, 4), "250 ");
  EXPECT_EQ(m_Client.Ask("RCPT TO:<user4@example.test>"), "250 <user4@example.test> Recipient OK");
  EXPECT_EQ(m_Client.Ask("RCPT TO:<ghost@example.test>"), "550 Requested action not taken: mailbox unavailable");
  EXPECT_EQ(m_Client.Ask("RCPT TO:<*@example.test>"), "550 Requested action not taken: mailbox unavailable");
  EXPECT_EQ(m_Client.Ask("QUIT").substr(0, 4), "221 ");

  harness::SpawnOptions signal;
  signal.argv = {AMSIGNAL_PATH, "amDumpLDAPCache_ORDARCV"};
  std::string output;
  ASSERT_EQ(harness::RunProgram(signal, output, std::chrono::seconds(10)), 0) << output;
  const std::string trace = std::string(std::getenv("AM_ROOT")) + "/log/ORDARCV.trace.log";
  EXPECT_TRUE(WaitFor(
      [&] {
        const std::string text = logtest::ReadAll(trace);
        return text.find("Valid Email Address user4@example.test : Found in DHA cache") != std::string::npos &&
               text.find("Non-Valid Email Address ghost@example.test : Found in DHA cache") != std::string::npos;
      },
      10));
}

TEST_F(DirectoryService, HarvestDetectionWithoutAConnectionIsLogged) {
  StartService(L"");
  ASSERT_EQ(m_Client.Ask("EHLO client.test").substr(0, 4), "250 ");
  ASSERT_EQ(m_Client.Ask("MAIL FROM:<s@example.org>").substr(0, 4), "250 ");
  // No directory to ask: the recipient is accepted.
  EXPECT_EQ(m_Client.Ask("RCPT TO:<ghost@example.test>"), "250 <ghost@example.test> Recipient OK");
  EXPECT_EQ(m_Client.Ask("QUIT").substr(0, 4), "221 ");
  m_Service.Stop(SIGTERM, std::chrono::seconds(20));
  EXPECT_NE(logtest::LogText("e2edirectory").find(
                "Directory Harvest detection disabled - no LDAP connection configured"),
            std::string::npos);
}

}  // namespace
