// File offsets of a message are 64-bit: a message that crosses 4 GiB keeps growing at its end instead of
// wrapping onto its envelope lines, and a write past the end of what an offset can address is refused with
// 552 and leaves no file. The DATA seam starts the message near those offsets, so nothing big is written
// (the file is sparse).
#include <fcntl.h>

#include "receiveservice/smtp/amSMTP_CommandParser_State_ReceiveData.h"
#include "receiveservice/smtp/amSMTP_Command_DATA.h"
#include "receiveservice/tests/TransactionTestSupport.h"

namespace {

using txtest::TransactionTest;

class DataOffsetTest : public TransactionTest {
 protected:
  void TearDown() override {
    amSMTP_Command_DATA::SetFirstWriteOffset(0);
    for (const std::string& name : QueuedFiles()) ::unlink((m_Queue + "/" + name).c_str());
    TransactionTest::TearDown();
  }
  // `length` bytes of `path` from `offset`.
  static std::string ReadAt(const std::string& path, uint64_t offset, size_t length) {
    std::string bytes(length, '\0');
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "<cannot open>";
    const ssize_t got = ::pread(fd, bytes.data(), length, static_cast<off_t>(offset));
    ::close(fd);
    bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return bytes;
  }
};

TEST_F(DataOffsetTest, MessageCrossingFourGiBDoesNotWrap) {
  const uint64_t start = (uint64_t{1} << 32) - 64;  // the envelope lines end beyond 2^32
  amSMTP_Command_DATA::SetFirstWriteOffset(start);
  auto client = Open();
  const std::string body = "Subject: far\r\n\r\n" + std::string(3000, 'x') + "\r\n";
  ASSERT_EQ(SendMessage(*client, body + ".\r\n"), "250 OK");
  EXPECT_EQ(client->Ask("QUIT").substr(0, 4), "221 ");

  const std::vector<std::string> files = QueuedFiles();
  ASSERT_EQ(files.size(), 1u);
  const std::string path = m_Queue + "/" + files[0];
  struct stat status {};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  const std::string message = ReadAt(path, start, 8192);
  EXPECT_EQ(static_cast<uint64_t>(status.st_size), start + message.size());
  EXPECT_EQ(message.rfind("From <s@example.org> ", 0), 0u) << message.substr(0, 80);
  EXPECT_EQ(message.substr(message.size() - body.size()), body);
  // A wrapped offset would have written the tail over the file's first bytes.
  EXPECT_EQ(ReadAt(path, 0, 4096), std::string(4096, '\0'));
}

TEST_F(DataOffsetTest, WritePastTheAddressableEndIsRefusedWith552) {
  amSMTP_Command_DATA::SetFirstWriteOffset(amSMTP_CommandParser_State_ReceiveData::kMaxFileOffset - 100);
  auto client = Open();
  EXPECT_EQ(SendMessage(*client, "Subject: too far\r\n\r\nbody\r\n.\r\n"),
            "552 mx.test is configured to reject this message as it exceeds system limits");
  // The session goes on after the end of the data.
  EXPECT_EQ(client->Ask("NOOP"), "250 OK");
  EXPECT_EQ(client->Ask("QUIT").substr(0, 4), "221 ");
  EXPECT_TRUE(QueuedFiles().empty());
  EXPECT_TRUE(ReceiveFolderFiles().empty()) << "the message file was left behind";
}

}  // namespace
