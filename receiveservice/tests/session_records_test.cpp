// The inactivity time-out over real sessions and the records a session leaves in the service log: only
// progress (a complete line, or 1 KiB of data) keeps a session alive, a quiet or dripping peer is closed at
// the time-out with the idle record, and a session dropped inside a transaction is recorded as incomplete.
#include <chrono>
#include <thread>

#include "family/ordalogging/CLogInfo.h"
#include "family/ordalogging/CLogThread.h"
#include "receiveservice/tests/LogTestSupport.h"
#include "receiveservice/tests/TransactionTestSupport.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

using Clock = std::chrono::steady_clock;
using txtest::SmtpClient;
using txtest::TransactionTest;

constexpr int kTimeoutSeconds = 2;
constexpr const char* kIdleRecord = "Idle timeout on client: ";
constexpr const char* kIncompleteRecord = "Incomplete SMTP session from host: ";

class SessionRecordsTest : public TransactionTest {
 protected:
  void SetUp() override {
    TransactionTest::SetUp();
    logtest::InstallMessageBundle();
    logtest::LogText("sessionrecords", true);
    CLogThread::Instance()->AddLogObject(CLogInfo(0xFFFF, 1, L"sessionrecords"), L"ORDARCV");
    Publish([](ReceiveServiceConfig& config) { config.setSMTPTimeout(kTimeoutSeconds); });
  }
  void TearDown() override {
    TransactionTest::TearDown();
    CLogThread::Instance()->DeleteLogObjects();
  }
  // How often `text` is in the log once every session so far has been torn down.
  static int Count(const char* text) {
    EXPECT_TRUE(fwtest::AllHandlersCollected());
    CLogThread::Instance()->Flush();
    const std::string log = logtest::LogText("sessionrecords");
    int count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
    return count;
  }
  static void Pause(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }
  static double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
  }
  // MAIL, RCPT and DATA answered.
  static void OpenData(SmtpClient& client) {
    EXPECT_EQ(client.Ask("MAIL FROM:<s@example.org>").substr(0, 4), "250 ");
    EXPECT_EQ(client.Ask("RCPT TO:<a@example.com>").substr(0, 4), "250 ");
    EXPECT_EQ(client.Ask("DATA").substr(0, 4), "354 ");
  }
};

TEST_F(SessionRecordsTest, QuietPeerIsClosedAtTheTimeOutWithTheIdleRecord) {
  const int before = Count(kIdleRecord);
  SmtpClient client;
  ASSERT_TRUE(client.Connect(m_Listener.Port()));
  ASSERT_EQ(client.Reply().substr(0, 4), "220 ");
  const Clock::time_point greeted = Clock::now();
  EXPECT_TRUE(client.SeesEndOfStream());
  // Not before the time-out: a service closing right after the greeting would fail here.
  EXPECT_GE(SecondsSince(greeted), kTimeoutSeconds - 0.3);
  EXPECT_EQ(Count(kIdleRecord), before + 1);
}

// One byte every 300 ms never completes a line: the session ends at the time-out all the same, while
// commands and while in the data.
TEST_F(SessionRecordsTest, DrippingPeerIsClosedAtTheTimeOut) {
  for (const bool inData : {false, true}) {
    SCOPED_TRACE(inData ? "in the data" : "while commands");
    const int before = Count(kIdleRecord);
    auto client = Open();
    if (inData) OpenData(*client);
    const Clock::time_point start = Clock::now();
    bool closed = false;
    while (!closed && SecondsSince(start) < 4 * kTimeoutSeconds) {
      client->Send(inData ? "x" : "N");
      Pause(300);
      closed = client->PeerClosed();
    }
    EXPECT_TRUE(closed) << "the dripping peer kept the session open";
    EXPECT_GE(SecondsSince(start), kTimeoutSeconds - 0.3);
    EXPECT_EQ(Count(kIdleRecord), before + 1);
  }
}

// Complete lines are progress: a session that keeps sending them outlives the time-out many times over.
TEST_F(SessionRecordsTest, CompleteLinesKeepTheSessionOpen) {
  auto client = Open();
  const Clock::time_point start = Clock::now();
  while (SecondsSince(start) < 2.5 * kTimeoutSeconds) {
    ASSERT_EQ(client->Ask("NOOP"), "250 OK");
    Pause(500);
  }
  OpenData(*client);
  const Clock::time_point dataStart = Clock::now();
  while (SecondsSince(dataStart) < 2.5 * kTimeoutSeconds) {
    ASSERT_TRUE(client->Send("a line of the body\r\n"));
    Pause(500);
    ASSERT_FALSE(client->PeerClosed());
  }
  EXPECT_EQ(client->Ask("."), "250 OK");
  EXPECT_EQ(client->Ask("QUIT").substr(0, 4), "221 ");
  EXPECT_EQ(QueuedFiles().size(), 1u);
}

// A transaction runs from an accepted MAIL to its hand-off or reset; only a session that ends inside one
// is incomplete.
TEST_F(SessionRecordsTest, IncompleteSessionIsRecordedOnlyInsideATransaction) {
  const struct {
    const char* name;
    const char* commands;  // each answered before the session drops (or quits)
    bool quit;
    bool incomplete;
  } cases[] = {
      {"greeting, then QUIT", "", true, false},
      {"greeting, then a drop", "", false, false},
      {"MAIL accepted, then a drop", "MAIL FROM:<s@example.org>\r\n", false, true},
      {"MAIL refused, then a drop", "MAIL FROM:<s@example.org> SIZE=-1\r\n", false, false},
      {"MAIL and RSET, then a drop", "MAIL FROM:<s@example.org>\r\nRSET\r\n", false, false},
      {"drop in the middle of the data",
       "MAIL FROM:<s@example.org>\r\nRCPT TO:<a@example.com>\r\nDATA\r\nSubject: cut\r\n", false, true},
      {"message received, then a drop",
       "MAIL FROM:<s@example.org>\r\nRCPT TO:<a@example.com>\r\nDATA\r\nSubject: whole\r\n\r\nx\r\n.\r\n", false,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = Count(kIncompleteRecord);
    {
      auto client = Open();
      std::string commands = c.commands;
      // One command at a time; a line without a reply (inside the data) is sent and left.
      for (size_t end = commands.find("\r\n"); end != std::string::npos; end = commands.find("\r\n")) {
        const std::string line = commands.substr(0, end);
        commands.erase(0, end + 2);
        client->Send(line + "\r\n");
        if (line.rfind("Subject:", 0) != 0 && line != "" && line != "x") client->Reply();
      }
      if (c.quit) {
        EXPECT_EQ(client->Ask("QUIT").substr(0, 4), "221 ");
      }
    }
    EXPECT_EQ(Count(kIncompleteRecord), before + (c.incomplete ? 1 : 0));
  }
}

}  // namespace AM_UNITY_ID
}  // namespace
