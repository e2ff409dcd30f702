// Sender authentication against the true source of a relayed message (SPF records served by a real dnsmasq):
// a permitted true source passes with its Received-SPF line in the queued file, a forbidden one is refused
// after the end of the data with nothing kept while the session goes on, or, when failures are only logged, passes with its line.

#include <memory>

#include "family/amsenderauth/amEmailAuthManager.h"
#include "family/sysconfig/IPAddressRange.h"
#include "family/sysconfig/MailRelay.h"
#include "receiveservice/tests/TransactionTestSupport.h"
#include "tests/harness/DnsmasqServer.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

using txtest::TransactionTest;

class TrueSourceSpf : public TransactionTest {
 protected:
  static void SetUpTestSuite() {
    harness::DnsmasqRecords records;
    records.txtRecords = {"relayed.test,v=spf1 ip4:93.184.216.35 -all"};
    dns = new harness::DnsmasqServer(records);
  }
  static void TearDownTestSuite() {
    delete dns;
    dns = nullptr;
  }

  void SetUp() override {
    TransactionTest::SetUp();
    amdns::DnsServerSettings settings;
    settings.server = "127.0.0.1";
    settings.port = static_cast<uint16_t>(dns->Port());
    settings.timeoutMs = 1000;
    amEmailAuthManager::GetInstance()->SetChecker(std::make_shared<SPFChecker>(settings, "mx.test"));
  }

  void Configure(SPFSettings::Action failAction, bool trueSource) {
    Publish([failAction, trueSource](ReceiveServiceConfig& config) {
      config.setMailRelays(
          {MailRelay(IPAddressRange(L"127.0.0.2"), L"relay.test", MailRelay::INBOUND, false, false)});
      SPFSettings spf;
      spf.enabled = true;
      spf.checkTrueSource = trueSource;
      spf.actions[SPFSettings::RESULT_FAIL] = failAction;
      EmailAuthenticationObjects objects;
      objects.setSPFSettings(spf);
      config.setEmailAuthenticationObjects(objects);
    });
  }

  // The reply to the end of a message relayed for `source`.
  std::string Relay(txtest::SmtpClient& client, const char* source) {
    EXPECT_EQ(client.Ask("MAIL FROM:<s@relayed.test>").substr(0, 4), "250 ");
    EXPECT_EQ(client.Ask("RCPT TO:<a@example.com>").substr(0, 4), "250 ");
    EXPECT_EQ(client.Ask("DATA").substr(0, 4), "354 ");
    client.Send(std::string("Received: from origin.example ([") + source +
                "]) by relay.test; Tue, 1 Dec 2026 10:00:00 +0000\r\nSubject: s\r\n\r\nbody\r\n.\r\n");
    return client.Reply();
  }

  std::string QueuedText() {
    const std::vector<std::string> files = QueuedFiles();
    return files.size() == 1 ? txtest::ReadFile(m_Queue + "/" + files[0]) : std::string();
  }

  static harness::DnsmasqServer* dns;
};

harness::DnsmasqServer* TrueSourceSpf::dns = nullptr;

TEST_F(TrueSourceSpf, APermittedTrueSourcePassesWithItsLine) {
  Configure(SPFSettings::ACTION_REJECT, true);
  auto client = Open();
  EXPECT_EQ(Relay(*client, "93.184.216.35"), "250 OK");
  EXPECT_EQ(client->Ask("QUIT").substr(0, 4), "221 ");
  EXPECT_NE(QueuedText().find("\r\nReceived-SPF: pass "), std::string::npos) << QueuedText();
}

// The refusal is about that message only: the session goes on, and its next message is received.
TEST_F(TrueSourceSpf, AForbiddenTrueSourceIsRefusedAfterTheData) {
  const struct {
    SPFSettings::Action action;
    const char* reply;
  } cases[] = {
      {SPFSettings::ACTION_REJECT, "550 5.7.1 SPF fail for <s@relayed.test> from 93.184.216.36"},
      {SPFSettings::ACTION_TEMPFAIL, "451 4.7.1 SPF fail for <s@relayed.test> from 93.184.216.36"},
  };
  for (const auto& c : cases) {
    Configure(c.action, true);
    auto client = Open();
    const std::string reply = Relay(*client, "93.184.216.36");
    EXPECT_EQ(reply.rfind(c.reply, 0), 0u) << reply;
    EXPECT_TRUE(ReceiveFolderFiles().empty()) << c.reply;
    EXPECT_TRUE(QueuedFiles().empty()) << c.reply;
    EXPECT_EQ(Relay(*client, "93.184.216.35"), "250 OK") << c.reply;
    EXPECT_EQ(client->Ask("QUIT").substr(0, 4), "221 ") << c.reply;
    ASSERT_TRUE(fwtest::AllHandlersCollected());
    EXPECT_EQ(QueuedFiles().size(), 1u) << c.reply;
    EXPECT_NE(QueuedText().find("\r\nReceived-SPF: pass "), std::string::npos) << QueuedText();
    txtest::EmptyFolder(m_Queue);
  }
}

TEST_F(TrueSourceSpf, ALoggedFailurePassesWithItsLine) {
  Configure(SPFSettings::ACTION_LOG, true);
  auto client = Open();
  EXPECT_EQ(Relay(*client, "93.184.216.36"), "250 OK");
  EXPECT_EQ(client->Ask("QUIT").substr(0, 4), "221 ");
  EXPECT_NE(QueuedText().find("\r\nReceived-SPF: fail "), std::string::npos) << QueuedText();
}

TEST_F(TrueSourceSpf, NoCheckUnlessTheTrueSourceSwitchIsOn) {
  Configure(SPFSettings::ACTION_REJECT, false);
  auto client = Open();
  EXPECT_EQ(Relay(*client, "93.184.216.36"), "250 OK");
  EXPECT_EQ(client->Ask("QUIT").substr(0, 4), "221 ");
  EXPECT_EQ(QueuedText().find("Received-SPF"), std::string::npos);
}

}  // namespace AM_UNITY_ID
}  // namespace
