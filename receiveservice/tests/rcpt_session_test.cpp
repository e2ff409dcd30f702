// RCPT TO over a real session from an unknown peer: the recipient verdicts, the recipient list of the
// envelope (paths only, in order) and RCPT without a sender.
#include "receiveservice/tests/TransactionTestSupport.h"

namespace {

using txtest::TransactionTest;

class RcptSessionTest : public TransactionTest {};

TEST_F(RcptSessionTest, Replies) {
  Publish([](ReceiveServiceConfig& config) {
    config.setIsBangRoutingDisabled(true);
    config.setIsPercentHackDisabled(true);
    config.setIsSourceRoutingDisabled(true);
  });
  const struct {
    const char* command;
    const char* reply;
  } cases[] = {
      {"RCPT TO:<a@example.com>", "250 <a@example.com> Recipient OK"},
      {"RCPT TO:<a@EXAMPLE.com> NOTIFY=NEVER", "250 <a@EXAMPLE.com> NOTIFY=NEVER Recipient OK"},
      {"RCPT TO:<x@other.org>", "551 This is not a relay host - mail must be to or from host domain."},
      {"RCPT FROM:<a@example.com>", "501 Syntax error"},
      {"RCPT TO:<a!b@example.com>", "550 UUCP bang routing is not permitted"},
      {"RCPT TO:<a%b@example.com>", "550 Forwarding percent hack is not permitted"},
      {"RCPT TO:<@relay.org:a@example.com>", "550 Source routing is not permitted"},
  };
  for (const auto& c : cases) {
    auto client = Open();
    ASSERT_EQ(client->Ask("MAIL FROM:<s@example.org>").substr(0, 4), "250 ");
    EXPECT_EQ(client->Ask(c.command), c.reply) << c.command;
    EXPECT_EQ(client->Ask("QUIT").substr(0, 4), "221 ") << c.command;
  }
}

TEST_F(RcptSessionTest, RecipientWithoutSenderIsOutOfSequence) {
  auto client = Open();
  EXPECT_EQ(client->Ask("RCPT TO:<a@example.com>"), "503 Bad Sequence of Commands");
  EXPECT_EQ(client->Ask("QUIT").substr(0, 4), "221 ");
}

// Refused recipients stay out of the envelope; parameters never enter it.
TEST_F(RcptSessionTest, EnvelopeListsAcceptedPathsInOrder) {
  auto client = Open();
  ASSERT_EQ(client->Ask("MAIL FROM:<s@example.org>").substr(0, 4), "250 ");
  EXPECT_EQ(client->Ask("RCPT TO:<c@example.com> ORCPT=rfc822;x@y.org").substr(0, 4), "250 ");
  EXPECT_EQ(client->Ask("RCPT TO:<x@other.org>").substr(0, 4), "551 ");
  EXPECT_EQ(client->Ask("RCPT TO:<a@example.com>").substr(0, 4), "250 ");
  EXPECT_EQ(client->Ask("RCPT TO:<b@example.com> NOTIFY=SUCCESS;FAILURE").substr(0, 4), "250 ");
  EXPECT_EQ(client->Ask("DATA").substr(0, 4), "354 ");
  EXPECT_EQ(client->Ask("Subject: r\r\n\r\nx\r\n."), "250 OK");
  EXPECT_EQ(client->Ask("QUIT").substr(0, 4), "221 ");
  const std::vector<std::string> files = QueuedFiles();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_NE(txtest::ReadFile(m_Queue + "/" + files[0])
                .find("\r\nX-Envelope-To: <c@example.com>; <a@example.com>; <b@example.com>\r\n"),
            std::string::npos);
}

}  // namespace
