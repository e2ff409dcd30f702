// The parser's states over real sockets: replies written in order, pipelined batches, line limits, the end
// of a session after QUIT and after the idle time-out.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "receiveservice/tests/SessionTestSupport.h"
#include "receiveservice/tests/TransactionTestSupport.h"

namespace {

using txtest::SmtpClient;
using txtest::TransactionTest;

class ParserSessionTest : public TransactionTest {};

TEST_F(ParserSessionTest, GreetingMultiLineEhloAndQuitClose) {
  SmtpClient client;
  ASSERT_TRUE(client.Connect(m_Listener.Port()));
  EXPECT_EQ(client.Line().substr(0, 27), "220 mx.test ESMTP ready at ");
  ASSERT_TRUE(client.Send("EHLO client.test\r\n"));
  EXPECT_EQ(client.Line(), "250-mx.test");
  EXPECT_EQ(client.Line(), "250-PIPELINING");
  EXPECT_EQ(client.Line(), "250-CHUNKING");
  EXPECT_EQ(client.Line(), "250 8BITMIME");
  EXPECT_EQ(client.Ask("NOOP"), "250 OK");
  EXPECT_EQ(client.Ask("QUIT"), "221 closing connection. Goodbye!");
  EXPECT_TRUE(client.SeesEndOfStream());
}

TEST_F(ParserSessionTest, PipelinedCommandsInOneWriteAreAnsweredInOrder) {
  std::unique_ptr<SmtpClient> client = Open();
  ASSERT_TRUE(client->Send("RSET\r\nRSET\r\nNOOP\r\nVRFY x\r\nBOGUS\r\nQUIT\r\n"));
  EXPECT_EQ(client->Line(), "250 Reset State");
  EXPECT_EQ(client->Line(), "250 Reset State");
  EXPECT_EQ(client->Line(), "250 OK");
  EXPECT_EQ(client->Line(), "502 This function has not been implemented yet");
  EXPECT_EQ(client->Line(), "500 Command not recognized");
  EXPECT_EQ(client->Line(), "221 closing connection. Goodbye!");
  EXPECT_TRUE(client->SeesEndOfStream());
}

TEST_F(ParserSessionTest, TransactionInOneWriteGetsItsRepliesInOrder) {
  std::unique_ptr<SmtpClient> client = Open();
  ASSERT_TRUE(client->Send(
      "MAIL FROM:<sender@sender.test>\r\nRCPT TO:<a@example.com>\r\nRCPT TO:<b@example.com>\r\n"
      "RCPT TO:<c@example.com>\r\nDATA\r\n"));
  EXPECT_EQ(client->Line(), "250 <sender@sender.test> Sender OK");
  EXPECT_EQ(client->Line(), "250 <a@example.com> Recipient OK");
  EXPECT_EQ(client->Line(), "250 <b@example.com> Recipient OK");
  EXPECT_EQ(client->Line(), "250 <c@example.com> Recipient OK");
  EXPECT_EQ(client->Line().substr(0, 4), "354 ");
  // Commands after the end-of-data line in the same write are answered.
  ASSERT_TRUE(client->Send("Subject: x\r\n\r\nbody\r\n.\r\nNOOP\r\nQUIT\r\n"));
  EXPECT_EQ(client->Line().substr(0, 4), "250 ");
  EXPECT_EQ(client->Line(), "250 OK");
  EXPECT_EQ(client->Line(), "221 closing connection. Goodbye!");
}

// The reply delay and the drop on a bad sequence are taken from the registry as replies go out: a change
// reaches running sessions without a reload.
TEST_F(ParserSessionTest, RegistryChangesOfTheDelayAndTheDropSwitchNeedNoReload) {
  struct Restore {
    ~Restore() {
      sessiontest::SetRegistryNumber(L"DropIfInvalidCommandSequence", 0);
      sessiontest::SetRegistryNumber(L"ResponseDelay", 0);
    }
  } restore;
  std::unique_ptr<SmtpClient> early = Open();
  sessiontest::SetRegistryNumber(L"DropIfInvalidCommandSequence", 1);
  // New sessions probe until the change shows: a 503 then ends the session.
  EXPECT_TRUE(fwtest::WaitUntil([&] {
    std::unique_ptr<SmtpClient> probe = Open();
    return probe->Ask("DATA") == "503 Bad Sequence of Commands" && probe->Ask("NOOP") != "250 OK";
  }));
  // The session that began before the change follows it too.
  EXPECT_EQ(early->Ask("DATA"), "503 Bad Sequence of Commands");
  EXPECT_TRUE(early->SeesEndOfStream());
  // So does a pipelined batch whose replies are written as one.
  std::unique_ptr<SmtpClient> batch = Open();
  ASSERT_TRUE(batch->Send("RSET\r\nRCPT TO:<one@example.test>\r\nNOOP\r\n"));
  EXPECT_EQ(batch->Line(), "250 Reset State");
  EXPECT_EQ(batch->Line(), "503 Bad Sequence of Commands");
  EXPECT_TRUE(batch->SeesEndOfStream());

  sessiontest::SetRegistryNumber(L"DropIfInvalidCommandSequence", 0);
  sessiontest::SetRegistryNumber(L"ResponseDelay", 1);
  std::unique_ptr<SmtpClient> client = Open();
  // Once the change shows, a reply cannot come sooner than a second after its command.
  EXPECT_TRUE(fwtest::WaitUntil([&] {
    const auto start = std::chrono::steady_clock::now();
    const bool answered = client->Ask("NOOP") == "250 OK";
    return answered && std::chrono::steady_clock::now() - start >= std::chrono::seconds(1);
  }));
  EXPECT_EQ(client->Ask("DATA"), "503 Bad Sequence of Commands") << "the drop switch is off again";
  EXPECT_EQ(client->Ask("NOOP"), "250 OK");
}

TEST_F(ParserSessionTest, CommandLinesUpTo512BytesAndOverlongOnes) {
  std::unique_ptr<SmtpClient> client = Open();
  EXPECT_EQ(client->Ask("NOOP " + std::string(507, 'x')), "250 OK");
  EXPECT_EQ(client->Ask("NOOP " + std::string(508, 'x')), "500 SMTP Command string is overlength");
  // A line far longer than any command is refused and the session goes on after its end.
  EXPECT_EQ(client->Ask("NOOP " + std::string(70000, 'y')), "500 SMTP Command string is overlength");
  EXPECT_EQ(client->Ask("NOOP"), "250 OK");
}

TEST_F(ParserSessionTest, OutOfOrderCommandGets503AndTheSessionGoesOn) {
  std::unique_ptr<SmtpClient> client = Open();
  EXPECT_EQ(client->Ask("DATA"), "503 Bad Sequence of Commands");
  EXPECT_EQ(client->Ask("RCPT TO:<a@example.com>"), "503 Bad Sequence of Commands");
  EXPECT_EQ(client->Ask("NOOP"), "250 OK");
}

TEST_F(ParserSessionTest, SilentClientIsClosedAtTheTimeOut) {
  Publish([](ReceiveServiceConfig& config) { config.setSMTPTimeout(1); });
  SmtpClient client;
  ASSERT_TRUE(client.Connect(m_Listener.Port()));
  EXPECT_EQ(client.Reply().substr(0, 4), "220 ");
  // The client's reads give up after 20 s, far beyond the 1 s time-out.
  EXPECT_TRUE(client.SeesEndOfStream());
}

}  // namespace
