// RCPT TO over a real session from an unknown peer: the recipient verdicts, the recipient list of the
// envelope (paths only, in order) and RCPT without a sender.
#include "receiveservice/smtp/amSMTP_Command_RCPT.h"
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
      // No RCPT parameter is offered (no DSN), in any case; nothing 8-bit without SMTPUTF8.
      {"RCPT TO:<a@EXAMPLE.com> NOTIFY=NEVER", "555 Unsupported parameter"},
      {"RCPT TO:<a@example.com> size=10", "555 Unsupported parameter"},
      {"RCPT TO:<a@example.com> SMTPUTF8", "555 Unsupported parameter"},
      {"RCPT TO:<\xC3\xA9@example.com>", "553 Address must be ASCII"},
      {"RCPT TO:<a@example.com> X=\xC3\xA9", "553 Address must be ASCII"},
      {"RCPT TO:<x@other.org>", "551 This is not a relay host - mail must be to or from host domain."},
      {"RCPT FROM:<a@example.com>", "501 Syntax error"},
      {"RCPT TO:<a!b@example.com>", "550 UUCP bang routing is not permitted"},
      {"RCPT TO:<a%b@example.com>", "550 Forwarding percent hack is not permitted"},
      {"RCPT TO:<@relay.org:a@example.com>", "550 Source routing is not permitted"},
      // A line break in the path would forge an envelope line; in the reply it would forge a reply line.
      {"RCPT TO:<a\nX-KYR-TRUESOURCEIP:1@example.com>", "501 Address Syntax Error in <a X-KYR-TRUESOURCEIP:1@example.com>"},
      {"RCPT TO:<a@example.com> X=\r221 bye", "501 Address Syntax Error in <a@example.com> X= 221 bye"},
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

// Refused recipients stay out of the envelope.
TEST_F(RcptSessionTest, EnvelopeListsAcceptedPathsInOrder) {
  auto client = Open();
  ASSERT_EQ(client->Ask("MAIL FROM:<s@example.org>").substr(0, 4), "250 ");
  EXPECT_EQ(client->Ask("RCPT TO:<c@example.com>").substr(0, 4), "250 ");
  EXPECT_EQ(client->Ask("RCPT TO:<x@other.org>").substr(0, 4), "551 ");
  EXPECT_EQ(client->Ask("RCPT TO:<d@example.com> ORCPT=rfc822;x@y.org").substr(0, 4), "555 ");
  EXPECT_EQ(client->Ask("RCPT TO:<a@example.com>").substr(0, 4), "250 ");
  EXPECT_EQ(client->Ask("RCPT TO:<b@example.com>").substr(0, 4), "250 ");
  EXPECT_EQ(client->Ask("DATA").substr(0, 4), "354 ");
  EXPECT_EQ(client->Ask("Subject: r\r\n\r\nx\r\n."), "250 OK");
  EXPECT_EQ(client->Ask("QUIT").substr(0, 4), "221 ");
  const std::vector<std::string> files = QueuedFiles();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_NE(txtest::ReadFile(m_Queue + "/" + files[0])
                .find("\r\nX-Envelope-To: <c@example.com>; <a@example.com>; <b@example.com>\r\n"),
            std::string::npos);
}

// RFC 5321 4.5.3.1.8: past the limit each recipient gets 452 and the message goes on with those accepted.
TEST_F(RcptSessionTest, RecipientsBeyondTheLimitGet452) {
  auto client = Open();
  ASSERT_EQ(client->Ask("MAIL FROM:<s@example.org>").substr(0, 4), "250 ");
  std::string batch;
  for (uint32_t i = 0; i < amSMTP_Command_RCPT::kMaxRecipients; ++i) batch += "RCPT TO:<r" + std::to_string(i) + "@example.com>\r\n";
  ASSERT_TRUE(client->Send(batch));
  for (uint32_t i = 0; i < amSMTP_Command_RCPT::kMaxRecipients; ++i) {
    ASSERT_EQ(client->Reply(), "250 <r" + std::to_string(i) + "@example.com> Recipient OK");
  }
  EXPECT_EQ(client->Ask("RCPT TO:<over@example.com>"), "452 Too many recipients");
  EXPECT_EQ(client->Ask("RCPT TO:<over2@example.com>"), "452 Too many recipients");
  EXPECT_EQ(client->Ask("DATA").substr(0, 4), "354 ");
  EXPECT_EQ(client->Ask("Subject: many\r\n\r\nx\r\n."), "250 OK");
  EXPECT_EQ(client->Ask("QUIT").substr(0, 4), "221 ");
  const std::vector<std::string> files = QueuedFiles();
  ASSERT_EQ(files.size(), 1u);
  const std::string file = txtest::ReadFile(m_Queue + "/" + files[0]);
  EXPECT_NE(file.find("<r999@example.com>\r\n"), std::string::npos);
  EXPECT_EQ(file.find("over@example.com"), std::string::npos);
}

}  // namespace
