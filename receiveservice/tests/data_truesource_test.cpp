// Messages from a relay that is judged on the true source of its messages (the first outside address of
// the Received lines): a blacklisted true source is refused with 421 once the header has ended and
// nothing is kept; a known one gets the message through with its true source in the envelope.
#include "family/sysconfig/BlackListedDomain.h"
#include "family/sysconfig/IPAddressRange.h"
#include "family/sysconfig/MailRelay.h"
#include "receiveservice/tests/TransactionTestSupport.h"

namespace {

using txtest::TransactionTest;

class TrueSourceTest : public TransactionTest {
 protected:
  void SetUp() override {
    TransactionTest::SetUp();
    Publish([](ReceiveServiceConfig& config) {
      config.setMailRelays(
          {MailRelay(IPAddressRange(L"127.0.0.2"), L"relay.test", MailRelay::INBOUND, false, false)});
      config.setBlackListedDomains({BlackListedDomain(L"93.184.216.34", L"test")});
    });
  }
};

TEST_F(TrueSourceTest, BlacklistedTrueSourceIsRefusedAndNothingKept) {
  auto client = Open();
  const std::string reply = SendMessage(*client,
                                 "Received: from bad.example ([93.184.216.34]) by relay.test; Tue, 1 Dec 2026\r\n"
                                 "Subject: s\r\n\r\nbody\r\n.\r\n");
  EXPECT_EQ(reply,
            "421 mx.test has refused your connection because it has been configured to reject connections from "
            "your mail server");
  EXPECT_TRUE(client->SeesEndOfStream()) << "a 421 ends the session";
  ASSERT_TRUE(fwtest::AllHandlersCollected());
  EXPECT_TRUE(QueuedFiles().empty());
  EXPECT_TRUE(ReceiveFolderFiles().empty());
}

TEST_F(TrueSourceTest, KnownTrueSourceIsWrittenIntoTheEnvelope) {
  const struct {
    const char* received;
    const char* trueSource;
  } cases[] = {
      {"Received: from ok.example ([93.184.216.35]) by relay.test; Tue, 1 Dec 2026\r\n", "93.184.216.35"},
      {"", "0.0.0.0"},
  };
  for (const auto& c : cases) {
    txtest::EmptyFolder(m_Queue);
    auto client = Open();
    EXPECT_EQ(SendMessage(*client, std::string(c.received) + "Subject: s\r\n\r\nbody\r\n.\r\n"), "250 OK") << c.received;
    EXPECT_EQ(client->Ask("QUIT").substr(0, 4), "221 ");
    const std::vector<std::string> files = QueuedFiles();
    ASSERT_EQ(files.size(), 1u) << c.received;
    EXPECT_NE(txtest::ReadFile(m_Queue + "/" + files[0])
                  .find(std::string("\r\nX-KYR-TRUESOURCEIP: ") + c.trueSource + "\r\n"),
              std::string::npos)
        << c.received;
  }
}

}  // namespace
