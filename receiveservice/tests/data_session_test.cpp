// Messages received over a real session: the file handed to the queue folder is the envelope lines, the
// Received line and the sent bytes after dot-unstuffing (from the first line after 354 on); pipelined
// commands after the end-of-data line are answered; refusals in the middle of the data wait for its end;
// a failed hand-off answers 451 and leaves no file.
#include <chrono>
#include <regex>
#include <thread>

#include "receiveservice/tests/TransactionTestSupport.h"

namespace {

using txtest::TransactionTest;

class DataSessionTest : public TransactionTest {
 protected:
  // The one queued file's bytes; fails the test unless exactly one file was queued.
  std::string QueuedMessage() {
    const std::vector<std::string> files = QueuedFiles();
    EXPECT_EQ(files.size(), 1u);
    if (files.size() != 1) return std::string();
    return txtest::ReadFile(m_Queue + "/" + files[0]);
  }
  // The bytes after the Received line.
  static std::string Body(const std::string& file) {
    const size_t received = file.find("\r\nReceived: ");
    if (received == std::string::npos) return "<no Received line>";
    return file.substr(file.find("\r\n", received + 2) + 2);
  }
};

TEST_F(DataSessionTest, FileIsEnvelopeReceivedLineAndSentBytes) {
  auto client = Open();
  ASSERT_EQ(client->Ask("MAIL FROM:<s@example.org> SIZE=300"), "250 <s@example.org> SIZE=300 Sender OK");
  ASSERT_EQ(client->Ask("RCPT TO:<a@example.com>"), "250 <a@example.com> Recipient OK");
  ASSERT_EQ(client->Ask("RCPT TO:<b@example.com>"), "250 <b@example.com> Recipient OK");
  ASSERT_EQ(client->Ask("DATA"), "354 Enter mail, terminate with '.' alone on a line");
  client->Send("Subject: hi\r\n\r\nline one\r\n..dotted\r\n.\r\n");
  EXPECT_EQ(client->Reply(), "250 OK");
  EXPECT_EQ(client->Ask("QUIT").substr(0, 4), "221 ");

  const std::string file = QueuedMessage();
  const std::string date = R"([A-Z][a-z]{2}, \d{2} [A-Z][a-z]{2} \d{4} \d{2}:\d{2}:\d{2} [+-]\d{4})";
  const std::regex expected(
      "From <s@example.org> " + date + "\r\n"
      "X-Connect-IP: 127\\.0\\.0\\.2\r\n"
      "X-Envelope-To: <a@example\\.com>; <b@example\\.com>\r\n"
      "X-KYR-MessageID: [0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\r\n"
      "X-KYR-TRUESOURCEIP: 127\\.0\\.0\\.2\r\n"
      "X-KYR-MessageStatus: 1\r\n"
      "Return-Path: <s@example.org>\r\n"
      "Received: from [^\r\n]+ \\[127\\.0\\.0\\.2\\] by mx\\.test - Corvane QEL ; " + date + "\r\n"
      "Subject: hi\r\n\r\nline one\r\n\\.dotted\r\n");
  EXPECT_TRUE(std::regex_match(file, expected)) << file;
  EXPECT_TRUE(ReceiveFolderFiles().empty()) << "a temporary file stayed behind";
}

// The data begins as if after CR LF: "." ends it and ".." is unstuffed on the first line too.
TEST_F(DataSessionTest, FirstLineAfter354IsALineStart) {
  const struct {
    const char* data;
    const char* body;
  } cases[] = {
      {".\r\n", ""},
      {"..x\r\n.\r\n", ".x\r\n"},
      {".x\r\n.\r\n", ".x\r\n"},
  };
  for (const auto& c : cases) {
    txtest::EmptyFolder(m_Queue);
    auto client = Open();
    EXPECT_EQ(SendMessage(*client, c.data), "250 OK") << c.data;
    EXPECT_EQ(Body(QueuedMessage()), c.body) << c.data;
    EXPECT_EQ(client->Ask("QUIT").substr(0, 4), "221 ");
  }
}

TEST_F(DataSessionTest, PipelinedTransactionIsAnsweredInOrder) {
  auto client = Open();
  client->Send(
      "MAIL FROM:<s@example.org>\r\nRCPT TO:<a@example.com>\r\nRCPT TO:<b@example.com>\r\n"
      "RCPT TO:<c@example.com>\r\nDATA\r\n");
  EXPECT_EQ(client->Reply(), "250 <s@example.org> Sender OK");
  EXPECT_EQ(client->Reply(), "250 <a@example.com> Recipient OK");
  EXPECT_EQ(client->Reply(), "250 <b@example.com> Recipient OK");
  EXPECT_EQ(client->Reply(), "250 <c@example.com> Recipient OK");
  EXPECT_EQ(client->Reply(), "354 Enter mail, terminate with '.' alone on a line");
  // Commands in the same segment as the end of the data are the session's next commands.
  client->Send("Subject: p\r\n\r\nbody\r\n.\r\nNOOP\r\nQUIT\r\n");
  EXPECT_EQ(client->Reply(), "250 OK");
  EXPECT_EQ(client->Reply().substr(0, 4), "250 ");
  EXPECT_EQ(client->Reply().substr(0, 4), "221 ");
  EXPECT_NE(QueuedMessage().find("X-Envelope-To: <a@example.com>; <b@example.com>; <c@example.com>\r\n"),
            std::string::npos);
}

TEST_F(DataSessionTest, SendersEnvelopeLinesAreRenamed) {
  auto client = Open();
  ASSERT_EQ(SendMessage(*client,
                        "X-Envelope-To:<evil@x.org>\r\nx-envelope-to : <b@x.org>\r\nSubject: s\r\n\r\n"
                        "X-Envelope-To: body\r\n.\r\n"),
            "250 OK");
  const std::string file = QueuedMessage();
  EXPECT_EQ(Body(file),
            "X-Old-Envelope-To:<evil@x.org>\r\nx-Old-envelope-to : <b@x.org>\r\nSubject: s\r\n\r\n"
            "X-Envelope-To: body\r\n");
  EXPECT_NE(file.find("\r\nX-Envelope-To: <a@example.com>\r\n"), std::string::npos) << "the service's own line";
}

// Large bodies cross many reads and writes; every byte arrives in order.
TEST_F(DataSessionTest, LargeMessageArrivesWhole) {
  std::string body = "Subject: big\r\n\r\n";
  for (int i = 0; body.size() < 3 * 1024 * 1024; ++i) {
    body += (i % 7 == 0 ? "." : "") + std::to_string(i) + std::string(70, 'a' + i % 26) + "\r\n";
  }
  std::string sent;  // dot-stuffed
  size_t start = 0;
  while (start < body.size()) {
    const size_t end = body.find("\r\n", start) + 2;
    if (body[start] == '.') sent += '.';
    sent.append(body, start, end - start);
    start = end;
  }
  auto client = Open();
  ASSERT_EQ(SendMessage(*client, sent + ".\r\n"), "250 OK");
  EXPECT_TRUE(Body(QueuedMessage()) == body) << "the body differs";
}

// Over the size limit in the middle of the data: the rest is read as data, not as commands, and the 552
// comes after the end-of-data line; nothing is kept.
TEST_F(DataSessionTest, SizeRefusalWaitsForTheEndOfData) {
  Publish([](ReceiveServiceConfig& config) {
    config.setIsMaxFileSizeLimited(true);
    config.setMaxMessageSize(1);
  });
  auto client = Open();
  std::string data = "Subject: big\r\n\r\n";
  while (data.size() < 1500 * 1000) data += "NOOP\r\nRSET\r\n" + std::string(100, 'x') + "\r\n";
  EXPECT_EQ(SendMessage(*client, data + ".\r\n"),
            "552 mx.test is configured to reject this message as it exceeds system limits");
  EXPECT_EQ(client->Ask("QUIT").substr(0, 4), "221 ");
  EXPECT_TRUE(QueuedFiles().empty());
  EXPECT_TRUE(ReceiveFolderFiles().empty());
}

// A queue folder that cannot take the file: 451, no file anywhere, and the session goes on.
TEST_F(DataSessionTest, FailedHandOffAnswers451AndKeepsNothing) {
  const std::string blocker = txtest::Root() + "/not-a-folder";
  { std::ofstream(blocker) << "x"; }
  amQueueEntryManager::GetInstance()->SetQueues(amwin::FromUtf8(blocker + "/incoming").c_str(), nullptr, nullptr);
  auto client = Open();
  EXPECT_EQ(SendMessage(*client, "Subject: s\r\n\r\nbody\r\n.\r\n"),
            "451 Requested action aborted: local error in processing");
  EXPECT_TRUE(ReceiveFolderFiles().empty()) << "a half-handed file stayed in the receive folder";
  amQueueEntryManager::GetInstance()->SetQueues(amwin::FromUtf8(m_Queue).c_str(), nullptr, nullptr);
  EXPECT_EQ(SendMessage(*client, "Subject: again\r\n\r\nbody\r\n.\r\n"), "250 OK");
  EXPECT_NE(QueuedMessage().find("Subject: again\r\n"), std::string::npos);
  EXPECT_EQ(client->Ask("QUIT").substr(0, 4), "221 ");
}

}  // namespace

namespace {

// The 250 promises that the file and its name are on disk: while the group commit is held back no 250 goes
// out and the file does not yet bear its queue name; once its sync has run it does. A sync that fails
// answers 451 and leaves nothing queued.
TEST_F(DataSessionTest, TwoFiftyWaitsForTheSyncThatCoversTheMessage) {
  amQueueCommitter& committer = amQueueEntryManager::GetInstance()->GetCommitter();
  auto client = Open();
  committer.Hold(true);
  const uint64_t syncsBefore = committer.GetSyncCount();
  EXPECT_EQ(client->Ask("MAIL FROM:<s@example.org>").substr(0, 4), "250 ");
  EXPECT_EQ(client->Ask("RCPT TO:<a@example.com>").substr(0, 4), "250 ");
  EXPECT_EQ(client->Ask("DATA").substr(0, 4), "354 ");
  ASSERT_TRUE(client->Send("Subject: held\r\n\r\nbody\r\n.\r\n"));
  ASSERT_TRUE(fwtest::WaitUntil([&] { return committer.GetWaitingCount() == 1; })) << "no commit was asked for";
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(client->HasReplyWaiting()) << "a reply came before the sync";
  EXPECT_TRUE(QueuedFiles().empty()) << "queued while the commit was held";
  EXPECT_EQ(committer.GetSyncCount(), syncsBefore);
  committer.Hold(false);
  EXPECT_EQ(client->Reply(), "250 OK");
  EXPECT_EQ(QueuedFiles().size(), 1u);
  EXPECT_GT(committer.GetSyncCount(), syncsBefore);

  committer.FailSyncs(true);
  EXPECT_EQ(SendMessage(*client, "Subject: lost\r\n\r\nbody\r\n.\r\n"),
            "451 Requested action aborted: local error in processing");
  committer.FailSyncs(false);
  EXPECT_EQ(client->Ask("QUIT").substr(0, 4), "221 ");
  EXPECT_EQ(QueuedFiles().size(), 1u) << "the message that could not be synced stayed queued";
  EXPECT_TRUE(ReceiveFolderFiles().empty()) << "a temporary file stayed behind";
}

// Received mail is for the service and its group only: the file 0640, queue folders made for it 0750.
TEST_F(DataSessionTest, QueuedMailIsNotReadableByOtherUsers) {
  const mode_t oldMask = ::umask(022);
  const std::string parent = txtest::Root() + "/fresh";
  const std::string queue = parent + "/incoming";
  txtest::EmptyFolder(queue);
  ::rmdir(queue.c_str());
  ::rmdir(parent.c_str());
  amQueueEntryManager::GetInstance()->SetQueues(amwin::FromUtf8(queue).c_str(), nullptr, nullptr);
  auto client = Open();
  EXPECT_EQ(SendMessage(*client, "Subject: s\r\n\r\nbody\r\n.\r\n"), "250 OK");
  EXPECT_EQ(client->Ask("QUIT").substr(0, 4), "221 ");
  amQueueEntryManager::GetInstance()->SetQueues(amwin::FromUtf8(m_Queue).c_str(), nullptr, nullptr);
  ::umask(oldMask);
  const auto modeOf = [](const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? static_cast<int>(status.st_mode & 07777) : -1;
  };
  const std::vector<std::string> files = txtest::FilesIn(queue);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(modeOf(queue + "/" + files[0]), 0640);
  EXPECT_EQ(modeOf(queue), 0750);
  EXPECT_EQ(modeOf(parent), 0750);
}

// A client that goes away in the middle of the data leaves no temporary file behind.
TEST_F(DataSessionTest, DroppedSessionLeavesNoTemporaryFile) {
  {
    auto client = Open();
    ASSERT_EQ(client->Ask("MAIL FROM:<s@example.org>").substr(0, 4), "250 ");
    ASSERT_EQ(client->Ask("RCPT TO:<a@example.com>").substr(0, 4), "250 ");
    ASSERT_EQ(client->Ask("DATA").substr(0, 4), "354 ");
    ASSERT_TRUE(client->Send("Subject: cut\r\n\r\n" + std::string(100000, 'x')));
    ASSERT_TRUE(fwtest::WaitUntil([&] { return !ReceiveFolderFiles().empty(); })) << "no temporary file was made";
  }
  ASSERT_TRUE(fwtest::AllHandlersCollected());
  EXPECT_TRUE(ReceiveFolderFiles().empty());
  EXPECT_TRUE(QueuedFiles().empty());
}

}  // namespace
