// End to end: the receive service program with directory-harvest detection on, its directory connection named
// in the configuration and served by a real slapd: RCPT is checked against the directory, the named dump event
// signalled with amsignal writes the cache into the program's trace, and with no connection named the
// service says so in its log. Then the true source of relayed messages: listed by a real rbldnsd (refused after
// the data, or only logged), and judged by SPF records of a real dnsmasq (which also forwards the blacklist
// zone to rbldnsd, as the DNS server of the registry serves both).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "family/dnsblengine/IDNSBlackListEngine.h"
#include "family/kyrldap/CLDAPProfileManager.h"
#include "family/propstore/DataManager.h"
#include "family/sysconfig/IPAddressRange.h"
#include "family/sysconfig/MailRelay.h"
#include "family/sysconfig/ReceiveServiceConfig.h"
#include "platform/afx/AfxList.h"
#include "platform/com/ServerRegistration.h"
#include "platform/registry/Registry.h"
#include "receiveservice/tests/DirectoryTestSupport.h"
#include "receiveservice/tests/LogTestSupport.h"
#include "receiveservice/tests/ServiceProcessSupport.h"
#include "receiveservice/tests/TransactionTestSupport.h"
#include "tests/harness/ChildProcess.h"
#include "tests/harness/DnsmasqServer.h"
#include "tests/harness/InstallRoot.h"
#include "tests/harness/RbldnsdServer.h"
#include "tests/harness/SlapdServer.h"
#include "tests/harness/Wait.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

namespace fs = std::filesystem;
constexpr std::chrono::milliseconds kPoll(100);

// The suite starts one slapd with 20 person entries, an rbldnsd for the bl.test zone and a dnsmasq
// that serves SPF records and forwards bl.test to rbldnsd; each test starts the program with
// StartService and TearDown stops it.
class DirectoryService : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    harness::PrepareInstallRoot(AM_BUILD_RESOURCES);
    // The service registry is imported with a trace level added; the dump test reads what the
    // program writes to its trace log.
    servicetest::ImportServiceRegistry(
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Ambrel plc\\Tessaly Email Filter\\Trace]\r\n"
        "\"TraceLevel\"=dword:00000003\r\n");
    server = new harness::SlapdServer(harness::SlapdServer::PersonEntries(20, "user", "example.test"));
    // The bl.test zone lists a single source, answered with the text Listed; every other source is
    // unlisted.
    blacklist = new harness::RbldnsdServer({{"bl.test", {"93.184.216.99", ":127.0.0.2:Listed"}}});
    harness::DnsmasqRecords records;
    // The SPF record for relayed.test allows a single address and ends in -all, so any other true
    // source fails.
    records.txtRecords = {"relayed.test,v=spf1 ip4:93.184.216.10 -all"};
    // Queries under bl.test are passed to rbldnsd's port, so the program needs only dnsmasq as its
    // DNS server.
    records.forwards = {"/bl.test/127.0.0.1#" + std::to_string(blacklist->Port())};
    dns = new harness::DnsmasqServer(records);
    // Points the program's DNS client at dnsmasq; dword values in registry text are hexadecimal,
    // hence Hex for the port.
    const std::string dnsKey =
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Ambrel plc\\Tessaly Email Filter\\DNS]\r\n"
        "\"Server\"=\"127.0.0.1\"\r\n\"Port\"=dword:" +
        Hex(dns->Port()) + "\r\n\"TimeoutMs\"=dword:000003e8\r\n";
    ASSERT_EQ(0, amwin::RegImportText(dnsKey));
    // The blacklist engine is registered as an in-process server so the program can create it by
    // its class id.
    ASSERT_EQ(amcom::RegisterInprocServer(CLSID_DNSBlackListEngine, DNSBL_ENGINE_MODULE, L"DNS blacklist engine"),
              S_OK);
  }
  static void TearDownTestSuite() {
    delete server;
    delete dns;
    delete blacklist;
    server = nullptr;
    dns = nullptr;
    blacklist = nullptr;
  }

  // Eight lowercase hex digits, zero-padded: port 5353 gives 000014e9.
  static std::string Hex(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(value));
    return text;
  }

  // Starts the program with harvest detection on, `connection` (empty: none) as its directory and the
  // receive configuration changed by `change`.
  void StartService(
      const wchar_t* connection,
      const std::function<void(ReceiveServiceConfig&)>& change = [](ReceiveServiceConfig&) {}) {
    DataManager config(false);
    m_nPort = harness::FreeLoopbackPort();
    servicetest::LoadPlainConfig(config, AM_SOURCE_CONFIG, m_nPort);
    // `change` works on the typed receive settings, read from and written back to the
    // configuration; the raw updates come after it, so harvest detection and its limit are set
    // whatever `change` did.
    ReceiveServiceConfig receive;
    receive.readConfigData(&config);
    change(receive);
    receive.writeConfigData(&config);
    config.UpdateData(L"SMTPReceiver", L"DHADetectionEnabled", 1);
    // 50 invalid recipients per connection is far beyond what these tests send, so no session here
    // ends by the harvest limit.
    config.UpdateData(L"SMTPReceiver", L"MaxInvalidAddrsPerConForDHA", 50);
    // A log object named e2edirectory, which LogText reads once the program has stopped.
    config.UpdateData(L"ReceiveLogObject1", L"LogMask", 0xFFFF);
    config.UpdateData(L"ReceiveLogObject1", L"Enable", 1);
    config.UpdateData(L"ReceiveLogObject1", L"LogName", L"e2edirectory");
    CStringList names;
    // With an empty connection no moniker is listed; the Main profile is still stored below, yet
    // the program finds no connection named and logs that detection is disabled.
    if (*connection != L'\0') names.AddTail(connection);
    config.UpdateData(L"LDAPConnections", L"Moniker", names);
    CLDAPProfileManager(&config).UpdateConnectionData(dirtest::Profile(L"Main", server->Port()));
    ASSERT_NE(0, config.SaveConfigData(L"DSN=ORDAConfig;", L"[ConfigData]"));
    harness::GiveConfigurationToService();
    harness::SpawnOptions options;
    options.argv = {ORDARCV_PATH};
    options.outputFile = std::string(std::getenv("AM_ROOT")) + "/ordarcv.out";
    m_Service.Start(options);
    // Retried for up to 60 s while the program starts; each try makes a new client, so the one
    // kept is the one whose Connect succeeded.
    ASSERT_TRUE(harness::WaitUntil(
        [&] {
          m_pClient = std::make_unique<txtest::SmtpClient>();
          return m_pClient->Connect(static_cast<uint16_t>(m_nPort));
        },
        std::chrono::seconds(60), kPoll))
        << "no service";
    ASSERT_EQ(m_pClient->Reply().substr(0, 4), "220 ");
  }

  void TearDown() override { m_Service.Stop(SIGTERM, std::chrono::seconds(20)); }

  // The reply to the end of a message from `sender` that the relay 127.0.0.2 passes on for `source`.
  std::string Relay(const char* source, const char* sender = "s@relayed.test") {
    // The recipient is one the directory holds, so only the checks on the source can refuse the
    // message.
    EXPECT_EQ(m_pClient->Ask("EHLO relay.test").substr(0, 4), "250 ");
    EXPECT_EQ(m_pClient->Ask(std::string("MAIL FROM:<") + sender + ">").substr(0, 4), "250 ");
    EXPECT_EQ(m_pClient->Ask("RCPT TO:<user1@example.test>").substr(0, 4), "250 ");
    EXPECT_EQ(m_pClient->Ask("DATA").substr(0, 4), "354 ");
    // The bracketed address in the relay's Received line is taken as the true source; Reply
    // returns the answer to the closing dot.
    m_pClient->Send(std::string("Received: from origin.example ([") + source +
                    "]) by relay.test; Tue, 1 Dec 2026 10:00:00 +0000\r\nSubject: s\r\n\r\nbody\r\n.\r\n");
    return m_pClient->Reply();
  }

  // The text of every file queued for the rules service.
  static std::vector<std::string> Queued() {
    // Only .msg files are collected; any other file in the folder is passed over.
    std::vector<std::string> texts;
    const fs::path folder = fs::path(std::getenv("AM_ROOT")) / "queue" / "received";
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.path().extension() == ".msg") texts.push_back(logtest::ReadAll(entry.path().string()));
    }
    return texts;
  }

  // Removing and recreating the folder lets Queued see only what the current test queued.
  static void EmptyQueue() {
    fs::remove_all(fs::path(std::getenv("AM_ROOT")) / "queue" / "received");
    fs::create_directories(fs::path(std::getenv("AM_ROOT")) / "queue" / "received");
  }

  // The relay 127.0.0.2, judged on the true source, with blacklisting (logged only when `logOnly`) and SPF
  // for the true source (failures refused, or logged when `spfLogOnly`).
  static std::function<void(ReceiveServiceConfig&)> TrueSourceRelay(bool logOnly, bool spfLogOnly) {
    return [logOnly, spfLogOnly](ReceiveServiceConfig& config) {
      config.setMailRelays({MailRelay(IPAddressRange(L"127.0.0.2"), L"relay.test", MailRelay::INBOUND, false, false)});
      config.setIsDNSBlackListingEnabled(true);
      DomainList zones;
      zones.push_back(L"bl.test");
      config.setRBLServerList(zones);
      config.setIsOnlyLogIfBlackListedEnabled(logOnly);
      SPFSettings spf;
      spf.enabled = true;
      spf.checkTrueSource = true;
      spf.actions[SPFSettings::RESULT_FAIL] = spfLogOnly ? SPFSettings::ACTION_LOG : SPFSettings::ACTION_REJECT;
      EmailAuthenticationObjects objects;
      objects.setSPFSettings(spf);
      config.setEmailAuthenticationObjects(objects);
    };
  }

  // Created in SetUpTestSuite, deleted in TearDownTestSuite and shared by every test.
  static harness::SlapdServer* server;
  static harness::RbldnsdServer* blacklist;
  static harness::DnsmasqServer* dns;
  harness::ChildProcess m_Service;
  std::unique_ptr<txtest::SmtpClient> m_pClient;
  int m_nPort = 0;
};

harness::SlapdServer* DirectoryService::server = nullptr;
harness::RbldnsdServer* DirectoryService::blacklist = nullptr;
harness::DnsmasqServer* DirectoryService::dns = nullptr;

// Known, unknown and wildcard recipients are asked first, so the cache holds both kinds of answer
// when it is dumped.
TEST_F(DirectoryService, RecipientsAreCheckedAndTheDumpEventWritesTheCache) {
  StartService(L"Main");
  ASSERT_EQ(m_pClient->Ask("EHLO client.test").substr(0, 4), "250 ");
  ASSERT_EQ(m_pClient->Ask("MAIL FROM:<s@example.org>").substr(0, 4), "250 ");
  EXPECT_EQ(m_pClient->Ask("RCPT TO:<user4@example.test>"), "250 <user4@example.test> Recipient OK");
  EXPECT_EQ(m_pClient->Ask("RCPT TO:<ghost@example.test>"), "550 Requested action not taken: mailbox unavailable");
  EXPECT_EQ(m_pClient->Ask("RCPT TO:<*@example.test>"), "550 Requested action not taken: mailbox unavailable");
  EXPECT_EQ(m_pClient->Ask("QUIT").substr(0, 4), "221 ");

  harness::SpawnOptions signal;
  // amsignal signals the named dump event of the running program; its exit code is checked here,
  // the dump itself below.
  signal.argv = {AMSIGNAL_PATH, "amDumpLDAPCache_ORDARCV"};
  std::string output;
  ASSERT_EQ(harness::RunProgram(signal, output, std::chrono::seconds(10)), 0) << output;
  const std::string trace = std::string(std::getenv("AM_ROOT")) + "/log/ORDARCV.trace.log";
  // Polled because the program writes the dump after amsignal returns; a positive and a negative
  // cache entry must both appear.
  EXPECT_TRUE(harness::WaitUntil(
      [&] {
        const std::string text = logtest::ReadAll(trace);
        return text.find("Valid Email Address user4@example.test : Found in DHA cache") != std::string::npos &&
               text.find("Non-Valid Email Address ghost@example.test : Found in DHA cache") != std::string::npos;
      },
      std::chrono::seconds(10), kPoll));
}

TEST_F(DirectoryService, HarvestDetectionWithoutAConnectionIsLogged) {
  StartService(L"");
  ASSERT_EQ(m_pClient->Ask("EHLO client.test").substr(0, 4), "250 ");
  ASSERT_EQ(m_pClient->Ask("MAIL FROM:<s@example.org>").substr(0, 4), "250 ");
  // No directory to ask: the recipient is accepted.
  EXPECT_EQ(m_pClient->Ask("RCPT TO:<ghost@example.test>"), "250 <ghost@example.test> Recipient OK");
  EXPECT_EQ(m_pClient->Ask("QUIT").substr(0, 4), "221 ");
  // The log is read only after the program has ended.
  m_Service.Stop(SIGTERM, std::chrono::seconds(20));
  EXPECT_NE(
      logtest::LogText("e2edirectory").find("Directory Harvest detection disabled - no LDAP connection configured"),
      std::string::npos);
}

// The first run refuses a listed true source after the data and closes the connection, queuing
// nothing; the second, log-only, accepts and queues the message and logs the source it found.
TEST_F(DirectoryService, AListedTrueSourceIsRefusedAfterTheDataOrOnlyLogged) {
  EmptyQueue();
  StartService(L"Main", TrueSourceRelay(false, false));
  // nospf.test has no SPF record in dnsmasq, so only the blacklist decides the outcome.
  EXPECT_EQ(Relay("93.184.216.99", "s@nospf.test"),
            "421 mx.example.test has refused your connection as server appears to be blacklisted");
  EXPECT_TRUE(m_pClient->SeesEndOfStream());
  m_Service.Stop(SIGTERM, std::chrono::seconds(20));
  EXPECT_TRUE(Queued().empty());

  StartService(L"Main", TrueSourceRelay(true, false));
  EXPECT_EQ(Relay("93.184.216.99", "s@nospf.test"), "250 OK");
  EXPECT_EQ(m_pClient->Ask("QUIT").substr(0, 4), "221 ");
  m_Service.Stop(SIGTERM, std::chrono::seconds(20));
  EXPECT_EQ(Queued().size(), 1u);
  EXPECT_NE(logtest::LogText("e2edirectory").find("Detected True Source IP as 93.184.216.99"), std::string::npos);
}

TEST_F(DirectoryService, TheTrueSourceIsJudgedBySPF) {
  EmptyQueue();
  StartService(L"Main", TrueSourceRelay(false, false));
  // The allowed source passes and the message is queued; the session stays open for a second
  // transaction.
  EXPECT_EQ(Relay("93.184.216.10"), "250 OK");
  EXPECT_EQ(m_pClient->Ask("MAIL FROM:<s@relayed.test>").substr(0, 4), "250 ");
  EXPECT_EQ(m_pClient->Ask("RCPT TO:<user1@example.test>").substr(0, 4), "250 ");
  EXPECT_EQ(m_pClient->Ask("DATA").substr(0, 4), "354 ");
  m_pClient->Send(
      "Received: from origin.example ([93.184.216.11]) by relay.test; Tue, 1 Dec 2026 10:00:00 +0000\r\n"
      "Subject: s\r\n\r\nbody\r\n.\r\n");
  const std::string refused = m_pClient->Reply();
  // A true source outside the SPF record is refused with 550 after the data.
  EXPECT_EQ(refused.rfind("550 5.7.1 SPF fail for <s@relayed.test> from 93.184.216.11", 0), 0u) << refused;
  m_Service.Stop(SIGTERM, std::chrono::seconds(20));
  std::vector<std::string> queued = Queued();
  // Only the first message was queued, and its header records the SPF pass.
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_NE(queued[0].find("\r\nReceived-SPF: pass "), std::string::npos);

  EmptyQueue();
  // With SPF fail only logged, the failing source is accepted, its queued copy carries a fail
  // header and the log names the failure.
  StartService(L"Main", TrueSourceRelay(false, true));
  EXPECT_EQ(Relay("93.184.216.11"), "250 OK");
  EXPECT_EQ(m_pClient->Ask("QUIT").substr(0, 4), "221 ");
  m_Service.Stop(SIGTERM, std::chrono::seconds(20));
  queued = Queued();
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_NE(queued[0].find("\r\nReceived-SPF: fail "), std::string::npos);
  EXPECT_NE(logtest::LogText("e2edirectory").find("SPF fail for <s@relayed.test> from 93.184.216.11"),
            std::string::npos);
}

}  // namespace AM_UNITY_ID
}  // namespace
