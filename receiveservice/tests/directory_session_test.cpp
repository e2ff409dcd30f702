// RCPT against the directory recipient cache over real sessions and a real slapd: known and unknown
// recipients, escaped filter syntax, domain substitution, the harvest exclusion list, a directory that is
// down (fail open), and the harvest limit that ends the session and refuses the next connection at connect.
#include <chrono>
#include <list>

#include "receiveservice/tests/DirectoryTestSupport.h"
#include "receiveservice/tests/TransactionTestSupport.h"
#include "tests/harness/SlapdServer.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

using harness::SlapdServer;
using txtest::TransactionTest;

const char kUnavailable[] = "550 Requested action not taken: mailbox unavailable";

// One slapd with 50 person entries in example.com serves the whole suite; each test starts it,
// publishes a harvest-detection configuration and rebuilds the recipient cache against it.
class DirectorySession : public TransactionTest {
 protected:
  static void SetUpTestSuite() { server = new SlapdServer(SlapdServer::PersonEntries(50, "user", "example.com")); }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }

  void SetUp() override {
    TransactionTest::SetUp();
    server->Start();
    // Three invalid recipients on one connection reach the limit long before the per-address limit
    // of 100, so the harvest test trips on its third unknown recipient; the deny action with its
    // one-hour block refuses later connections from that address.
    Publish([](ReceiveServiceConfig& config) {
      config.setIsDHADetectionEnabled(true);
      config.setMaxInvalidAddrsPerConForDHA(3);
      config.setMaxInvalidAddrsPerIPForDHA(100);
      config.setDHAAction(ReceiveServiceConfig::DHA_DENY_CONNECTIONS);
      config.setDHAHoursToBlock(1);
      // The list holds a whole domain and a single address; recipients under either get 250 though
      // the directory holds neither.
      DomainList exclusions;
      exclusions.push_back(L"excluded.example.com");
      exclusions.push_back(L"boss@example.com");
      config.setDHAExclusionList(exclusions);
      // The existing protected domains are kept and two are added, so those count as local while
      // other.org still gets the 551 relay refusal.
      std::vector<ProtectedDomain> domains = config.getProtectedDomains();
      domains.push_back(ProtectedDomain(L"example.net", L"admin@example.net"));
      domains.push_back(ProtectedDomain(L"excluded.example.com", L"admin@example.com"));
      config.setProtectedDomains(domains);
    });
    InitDirectory(true);
  }

  void TearDown() override {
    // The harvest block of 127.0.0.2 must not reach the next test.
    std::list<std::wstring> released;
    // A time two hours ahead is past the one-hour block, so every address blocked during the test
    // is released; the list of released addresses is not used.
    ConnectionGuard::cleanIPs(static_cast<int64_t>(time(nullptr)) + 7200, released);
    TransactionTest::TearDown();
  }

  // The cache gets a single profile pointing at this suite's slapd; `substitution` turns domain
  // substitution on or off.
  static void InitDirectory(bool substitution) {
    dirtest::InitCache({dirtest::Profile(L"Main", server->Port())}, substitution, L"example.com;example.net");
  }

  static SlapdServer* server;
};

SlapdServer* DirectorySession::server = nullptr;

TEST_F(DirectorySession, RecipientsAreCheckedAgainstTheDirectory) {
  const struct {
    const char* recipient;
    const char* reply;
  } cases[] = {
      {"<user1@example.com>", "250 <user1@example.com> Recipient OK"},
      {"<User2@Example.COM>", "250 <User2@Example.COM> Recipient OK"},
      {"<nobody@example.com>", kUnavailable},
      {"<*@example.com>", kUnavailable},
      {"<a)(mail=*@example.com>", kUnavailable},
      {"<user1@example.net>", "250 <user1@example.net> Recipient OK"},  // found as user1@example.com
      {"<boss@example.com>", "250 <boss@example.com> Recipient OK"},    // excluded address
      {"<x@excluded.example.com>", "250 <x@excluded.example.com> Recipient OK"},  // excluded domain
      {"<someone@other.org>", "551 This is not a relay host - mail must be to or from host domain."},
  };
  // A new connection per case keeps each connection under the limit: the three unavailable cases
  // on one connection would make the third end in 421 instead of 550.
  for (const auto& c : cases) {
    auto client = Open();
    ASSERT_EQ(client->Ask("MAIL FROM:<s@example.org>").substr(0, 4), "250 ");
    EXPECT_EQ(client->Ask(std::string("RCPT TO:") + c.recipient), c.reply) << c.recipient;
    EXPECT_EQ(client->Ask("QUIT").substr(0, 4), "221 ");
  }
}

// The directory is stopped before the lookup, so the lookup fails and the recipient is accepted,
// not refused.
TEST_F(DirectorySession, ADirectoryThatIsDownLetsRecipientsThrough) {
  server->Stop();
  auto client = Open();
  ASSERT_EQ(client->Ask("MAIL FROM:<s@example.org>").substr(0, 4), "250 ");
  EXPECT_EQ(client->Ask("RCPT TO:<nobody@example.com>"), "250 <nobody@example.com> Recipient OK");
  server->Start();
  // The answer given while it was down stands until the cache's next refresh; other addresses are asked.
  EXPECT_EQ(client->Ask("RCPT TO:<nobody@example.com>"), "250 <nobody@example.com> Recipient OK");
  // A new address is asked of the restarted directory and is not there.
  EXPECT_EQ(client->Ask("RCPT TO:<nobody2@example.com>"), kUnavailable);
  EXPECT_EQ(client->Ask("QUIT").substr(0, 4), "221 ");
}

// One known and three unknown recipients: with the limit of 3 the first two unknown get 550, the
// third gets 421 and the service closes the session.
TEST_F(DirectorySession, TheHarvestLimitEndsTheSessionAndRefusesTheNextConnection) {
  auto client = Open();
  ASSERT_EQ(client->Ask("MAIL FROM:<s@example.org>").substr(0, 4), "250 ");
  EXPECT_EQ(client->Ask("RCPT TO:<user3@example.com>").substr(0, 4), "250 ");
  EXPECT_EQ(client->Ask("RCPT TO:<ghost1@example.com>"), kUnavailable);
  EXPECT_EQ(client->Ask("RCPT TO:<ghost2@example.com>"), kUnavailable);
  EXPECT_EQ(client->Ask("RCPT TO:<ghost3@example.com>"),
            "421 mx.test has refused your connection as your mail server has been temporarily blacklisted");
  EXPECT_TRUE(client->SeesEndOfStream());

  // A fresh client from the same address is refused at connect with 421 and closed, since the
  // address is now blocked.
  txtest::SmtpClient next;
  ASSERT_TRUE(next.Connect(m_Listener.Port()));
  EXPECT_EQ(next.Reply().substr(0, 4), "421 ");
  EXPECT_TRUE(next.SeesEndOfStream());
  ASSERT_TRUE(fwtest::AllHandlersCollected());
}

// With detection off no lookup is made, so five unknown recipients, more than the limit of 3, are
// all accepted.
TEST_F(DirectorySession, NoLookupWhenHarvestDetectionIsOff) {
  Publish([](ReceiveServiceConfig& config) { config.setIsDHADetectionEnabled(false); });
  auto client = Open();
  ASSERT_EQ(client->Ask("MAIL FROM:<s@example.org>").substr(0, 4), "250 ");
  for (int i = 0; i < 5; ++i) {
    const std::string recipient = "<ghost" + std::to_string(i) + "@example.com>";
    EXPECT_EQ(client->Ask("RCPT TO:" + recipient), "250 " + recipient + " Recipient OK");
  }
  EXPECT_EQ(client->Ask("QUIT").substr(0, 4), "221 ");
}

}  // namespace AM_UNITY_ID
}  // namespace
