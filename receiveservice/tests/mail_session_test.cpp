// MAIL FROM over a real session: the replies of the sender verdicts, the ESMTP parameters, the 8BITMIME
// announcement and what a refused MAIL leaves behind (a sender refused before the verdict: none, so RCPT and
// DATA cannot go on with an earlier one; a sender the verdict refused: it stays, and the verdict decides).
#include <regex>

#include "family/ordalogging/CLogInfo.h"
#include "family/ordalogging/CLogThread.h"
#include "receiveservice/tests/LogTestSupport.h"
#include "receiveservice/tests/TransactionTestSupport.h"

namespace {

using txtest::TransactionTest;

class MailSessionTest : public TransactionTest {};

TEST_F(MailSessionTest, Replies) {
  Publish([](ReceiveServiceConfig& config) {
    config.setIsMaxFileSizeLimited(true);
    config.setMaxMessageSize(1);
    config.setIsBangRoutingDisabled(true);
    config.setIsPercentHackDisabled(true);
  });
  const struct {
    const char* command;
    const char* reply;
  } cases[] = {
      {"MAIL FROM:<s@example.org>", "250 <s@example.org> Sender OK"},
      {"MAIL FROM: <s@example.org>", "250 <s@example.org> Sender OK"},
      {"mail from :<s@example.org>", "250 <s@example.org> Sender OK"},
      {"MAIL FROM:<s@example.org> BODY=8BITMIME", "250 <s@example.org> Sender and 8BITMIME OK"},
      {"MAIL FROM:<>", "250 <> Sender OK"},
      {"MAIL TO:<s@example.org>", "501 Syntax error"},
      {"MAIL FROM <s@example.org>", "501 Syntax error"},
      {"MAIL FROM:<s@example.org> SIZE=5000000",
       "552 mx.test is configured to reject this message as it exceeds system limits"},
      {"MAIL FROM:<a!b@example.org>", "550 UUCP bang routing is not permitted"},
      {"MAIL FROM:<a%b@example.org>", "550 Forwarding percent hack is not permitted"},
      // Parameters that make no sense make the address unusable.
      {"MAIL FROM:<s@example.org> SIZE=-1", "501 Address Syntax Error in <s@example.org> SIZE=-1"},
      {"MAIL FROM:<s@example.org> SIZE=ten", "501 Address Syntax Error in <s@example.org> SIZE=ten"},
      {"MAIL FROM:<s@example.org> BODY=BINARYMIME", "501 Address Syntax Error in <s@example.org> BODY=BINARYMIME"},
      {"MAIL FROM:<s@example.org> BODY=7BIT", "250 <s@example.org> BODY=7BIT Sender OK"},
      // Keywords and the BODY value in any case (RFC 5321 2.4); unknown parameters get 555 (4.1.1.11).
      {"MAIL FROM:<s@example.org> size=-1", "501 Address Syntax Error in <s@example.org> size=-1"},
      {"MAIL FROM:<s@example.org> Size=abc", "501 Address Syntax Error in <s@example.org> Size=abc"},
      {"MAIL FROM:<s@example.org> body=junk", "501 Address Syntax Error in <s@example.org> body=junk"},
      {"MAIL FROM:<s@example.org> size=5000000",
       "552 mx.test is configured to reject this message as it exceeds system limits"},
      {"MAIL FROM:<s@example.org> body=8bitmime", "250 <s@example.org> Sender and 8BITMIME OK"},
      {"MAIL FROM:<s@example.org> Body=8BITMIME size=10", "250 <s@example.org> Sender and 8BITMIME OK"},
      {"MAIL FROM:<s@example.org> FOO=bar", "555 Unsupported parameter"},
      {"MAIL FROM:<s@example.org> SMTPUTF8", "555 Unsupported parameter"},
      {"MAIL FROM:<s@example.org> AUTH=<>", "555 Unsupported parameter"},  // AUTH is not offered: no users
      {"MAIL FROM:<s@example.org> SIZE=10 =x", "501 Address Syntax Error in <s@example.org> SIZE=10 =x"},
      // Without SMTPUTF8 nothing 8-bit: not in the path, not in a parameter.
      {"MAIL FROM:<s\xC3\xA9@example.org>", "553 Address must be ASCII"},
      {"MAIL FROM:<s@example.org> BODY=8BITMIME\xA0", "553 Address must be ASCII"},
      // A bare CR or LF from the peer never reaches the wire: it would split the reply.
      {"MAIL FROM:<s\r250 forged@example.org>", "501 Address Syntax Error in <s 250 forged@example.org>"},
      {"MAIL FROM:<s@example.org> X=\n250-forged", "501 Address Syntax Error in <s@example.org> X= 250-forged"},
  };
  for (const auto& c : cases) {
    auto client = Open();
    EXPECT_EQ(client->Ask(c.command), c.reply) << c.command;
    EXPECT_EQ(client->Ask("QUIT").substr(0, 4), "221 ") << c.command;
  }
}

TEST_F(MailSessionTest, WhatARefusedMailLeaves) {
  Publish([](ReceiveServiceConfig& config) {
    config.setIsMaxFileSizeLimited(true);
    config.setMaxMessageSize(1);
    config.setIsBangRoutingDisabled(true);
  });
  // Refused before the verdict (syntax, parameters): no sender, whatever an earlier MAIL accepted.
  auto client = Open();
  ASSERT_EQ(client->Ask("MAIL FROM:<s@example.org>").substr(0, 4), "250 ");
  ASSERT_EQ(client->Ask("RCPT TO:<a@example.com>").substr(0, 4), "250 ");
  ASSERT_EQ(client->Ask("MAIL FROM:<s@example.org> SIZE=-1").substr(0, 4), "501 ");
  EXPECT_EQ(client->Ask("RCPT TO:<a@example.com>"), "503 Bad Sequence of Commands");
  EXPECT_EQ(client->Ask("DATA"), "503 Need a valid MAIL command");
  // Refused by the verdict for the sender itself: it stays with its transaction begun, and takes no recipient;
  // as in any begun transaction, a new MAIL comes after RSET.
  ASSERT_EQ(client->Ask("MAIL FROM:<a!b@example.org>").substr(0, 4), "550 ");
  EXPECT_EQ(client->Ask("RCPT TO:<a@example.com>"), "503 Bad Sequence of Commands");
  EXPECT_EQ(client->Ask("MAIL FROM:<s@example.org>"), "503 Bad Sequence of Commands");
  EXPECT_EQ(client->Ask("RSET").substr(0, 4), "250 ");
  EXPECT_EQ(client->Ask("MAIL FROM:<s@example.org>").substr(0, 4), "250 ");
  EXPECT_EQ(client->Ask("RCPT TO:<a@example.com>").substr(0, 4), "250 ");
  EXPECT_EQ(client->Ask("QUIT").substr(0, 4), "221 ");

  // Refused for its announced size: the sender stays and the transaction is begun; the data is refused.
  client = Open();
  ASSERT_EQ(client->Ask("MAIL FROM:<s@example.org> SIZE=5000000").substr(0, 4), "552 ");
  EXPECT_EQ(client->Ask("RCPT TO:<a@example.com>"), "250 <a@example.com> Recipient OK");
  EXPECT_EQ(client->Ask("DATA").substr(0, 4), "354 ");
  EXPECT_EQ(client->Ask("Subject: s\r\n\r\nx\r\n."),
            "552 mx.test is configured to reject this message as it exceeds system limits");
  EXPECT_EQ(client->Ask("QUIT").substr(0, 4), "221 ");
  EXPECT_TRUE(QueuedFiles().empty());
}

// DATA and BDAT without an accepted sender are refused, and the log shows the data command and the missing MAIL.
TEST_F(MailSessionTest, DataWithoutASenderIsLogged) {
  logtest::InstallMessageBundle();
  logtest::LogText("nosender", true);
  CLogThread::Instance()->AddLogObject(CLogInfo(0xFFFF, 1, L"nosender"), L"ORDARCV");
  Publish([](ReceiveServiceConfig& config) { config.setIsChunkingEnabled(true); });
  auto client = Open();
  ASSERT_EQ(client->Ask("MAIL FROM:<s@example.org>").substr(0, 4), "250 ");
  ASSERT_EQ(client->Ask("RCPT TO:<a@example.com>").substr(0, 4), "250 ");
  ASSERT_EQ(client->Ask("MAIL FROM:<s@example.org> SIZE=-1").substr(0, 4), "501 ");
  EXPECT_EQ(client->Ask("DATA"), "503 Need a valid MAIL command");
  client->Send("BDAT 4 LAST\r\nabcd");
  EXPECT_EQ(client->Reply(), "503 Need a valid MAIL command");
  EXPECT_EQ(client->Ask("QUIT").substr(0, 4), "221 ");
  ASSERT_TRUE(fwtest::AllHandlersCollected());
  CLogThread::Instance()->Flush();
  const std::string log = logtest::LogText("nosender");
  CLogThread::Instance()->DeleteLogObjects();
  EXPECT_EQ(logtest::Count(log, "] CMDDATA"), 4) << log;  // each command: the entry and its refusal
  EXPECT_EQ(logtest::Count(log, "] CMDDATA End (Need mail?)."), 2) << log;
  EXPECT_TRUE(QueuedFiles().empty());
}

// BODY=8BITMIME changes the DATA prompt and the Received line of that transaction only.
TEST_F(MailSessionTest, EightBitMimeIsPerTransaction) {
  auto client = Open();
  ASSERT_EQ(client->Ask("MAIL FROM:<s@example.org> BODY=8BITMIME").substr(0, 4), "250 ");
  ASSERT_EQ(client->Ask("RCPT TO:<a@example.com>").substr(0, 4), "250 ");
  EXPECT_EQ(client->Ask("DATA"), "354 Enter 8BITMIME message, terminate with '<LF>.<CR><LF>'.");
  EXPECT_EQ(client->Ask("caf\xC3\xA9\r\n."), "250 OK");
  ASSERT_EQ(client->Ask("MAIL FROM:<s@example.org>").substr(0, 4), "250 ");
  ASSERT_EQ(client->Ask("RCPT TO:<a@example.com>").substr(0, 4), "250 ");
  EXPECT_EQ(client->Ask("DATA"), "354 Enter mail, terminate with '.' alone on a line");
  EXPECT_EQ(client->Ask("plain\r\n."), "250 OK");
  EXPECT_EQ(client->Ask("QUIT").substr(0, 4), "221 ");

  const std::vector<std::string> files = QueuedFiles();
  ASSERT_EQ(files.size(), 2u);
  int eightBitForms = 0;
  for (const std::string& name : files) {
    const std::string file = txtest::ReadFile(m_Queue + "/" + name);
    const size_t received = file.find("\r\nReceived: ");
    ASSERT_NE(received, std::string::npos);
    const std::string line = file.substr(received + 2, file.find("\r\n", received + 2) - received - 2);
    const bool eightBit = file.find("caf\xC3\xA9\r\n") != std::string::npos;
    const std::regex form(eightBit ? "Received: from .* by mx\\.test - Corvane QEL \\([^)]+\\); .*"
                                   : "Received: from .* by mx\\.test - Corvane QEL ; .*");
    EXPECT_TRUE(std::regex_match(line, form)) << line;
    eightBitForms += eightBit ? 1 : 0;
  }
  EXPECT_EQ(eightBitForms, 1);
}

// A sender of a protected domain on the local host is logged as such whatever the verdict on its sender makes
// of the MAIL: the record is there for the refused size as for the accepted sender.
TEST_F(MailSessionTest, AProtectedDomainSenderFromTheLocalHostIsLoggedWhateverTheVerdict) {
  logtest::InstallMessageBundle();
  logtest::LogText("protected", true);
  CLogThread::Instance()->AddLogObject(CLogInfo(0xFFFF, 1, L"protected"), L"ORDARCV");
  Publish([](ReceiveServiceConfig& config) {
    config.setIsMaxFileSizeLimited(true);
    config.setMaxMessageSize(1);
    config.setProtectedDomains({ProtectedDomain(L"example.org", L"admin@example.org")});
  });
  const struct {
    const char* command;
    const char* reply;
    int records;
  } cases[] = {
      {"MAIL FROM:<s@example.org>", "250 <s@example.org> Sender OK", 1},
      {"MAIL FROM:<s@example.org> SIZE=5000000",
       "552 mx.test is configured to reject this message as it exceeds system limits", 1},
      {"MAIL FROM:<s@other.example>", "250 <s@other.example> Sender OK", 0},
  };
  // From the local host, which the policy trusts; the other tests' peer is 127.0.0.2.
  int seen = 0;
  for (const auto& c : cases) {
    auto client = Open(true, "127.0.0.1");
    EXPECT_EQ(client->Ask(c.command), c.reply) << c.command;
    EXPECT_EQ(client->Ask("QUIT").substr(0, 4), "221 ") << c.command;
    ASSERT_TRUE(fwtest::AllHandlersCollected());
    CLogThread::Instance()->Flush();
    const std::string log = logtest::LogText("protected");
    const int records = logtest::Count(log, "MAIL originates from Protected Domain: ");
    EXPECT_EQ(records - seen, c.records) << c.command << "\n" << log;
    seen = records;
  }
  CLogThread::Instance()->DeleteLogObjects();
}

}  // namespace
