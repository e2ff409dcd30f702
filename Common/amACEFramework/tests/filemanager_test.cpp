// The file manager, and message files written and read by sessions through posted file operations.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>
#include <vector>

#include "Common/amACEFramework/amACEFileManager.h"
#include "Common/amACEFramework/tests/FrameworkTestSupport.h"

namespace {

using fwtest::Client;

// fcntl(F_GETFD) returns -1 when the number names no open descriptor. The tests use it to show
// that CloseAll really closed a file, and that sessions left reused numbers open.
bool IsOpenFd(int fd) { return fcntl(fd, F_GETFD) != -1; }

// Each test gets its own scratch folder under AM_ROOT, or under /tmp when that is unset. The
// manager is a process-wide singleton, so SetUp empties it to make GetOpenCount start at 0
// whatever an earlier test left open.
class FileManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* root = std::getenv("AM_ROOT");
    // The process id in the folder name keeps concurrent runs of the suite apart.
    m_Folder = std::string(root != nullptr ? root : "/tmp") + "/filemanager_test." + std::to_string(getpid());
    ASSERT_EQ(std::system(("mkdir -p '" + m_Folder + "'").c_str()), 0);
    amACEFileManager::Instance().CloseAll();
  }
  // The result of rm is ignored: a folder left behind does not fail the test.
  void TearDown() override { std::system(("rm -rf '" + m_Folder + "'").c_str()); }

  // OpenFile takes a wide path, so the UTF-8 folder path is converted first.
  std::wstring Path(const std::string& name) const { return amwin::FromUtf8(m_Folder + "/" + name); }

  std::string m_Folder;
};

TEST_F(FileManagerTest, ClosingTwiceAndCloseAll) {
  amACEFileManager& manager = amACEFileManager::Instance();
  manager.CloseAll();  // nothing open: nothing happens
  EXPECT_EQ(manager.GetOpenCount(), 0u);

  // One file is opened with kOverlappedFlag and one without; both count as open.
  int first = manager.OpenFile(Path("a.tmp").c_str(), O_RDWR | O_CREAT | O_TRUNC | amACEFileManager::kOverlappedFlag);
  int second = manager.OpenFile(Path("b.tmp").c_str(), O_RDWR | O_CREAT | O_TRUNC);
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  EXPECT_EQ(manager.GetOpenCount(), 2u);

  const int firstValue = first;
  // CloseFile takes the handle by reference and sets it to -1 on success. A copy of the old value
  // is unknown to the manager afterwards, so a second close fails and leaves that copy unchanged.
  EXPECT_TRUE(manager.CloseFile(first));
  EXPECT_EQ(first, -1);
  int again = firstValue;
  EXPECT_FALSE(manager.CloseFile(again)) << "a second close of the same handle";
  EXPECT_EQ(again, firstValue) << "an unknown handle is left as it is";

  const int secondValue = second;
  // CloseAll closes the underlying descriptors as well as forgetting them. A later CloseFile on a
  // stale value returns false and does not touch it.
  manager.CloseAll();
  EXPECT_EQ(manager.GetOpenCount(), 0u);
  EXPECT_FALSE(IsOpenFd(secondValue));
  EXPECT_FALSE(manager.CloseFile(second)) << "a handle closed by CloseAll";
  EXPECT_EQ(second, secondValue);
}

TEST_F(FileManagerTest, OpenFailureRecordsNothing) {
  amACEFileManager& manager = amACEFileManager::Instance();
  // errno is cleared so that the ENOENT check proves the failed OpenFile set it.
  errno = 0;
  EXPECT_EQ(manager.OpenFile(Path("missing/folder/x.tmp").c_str(), O_RDWR | O_CREAT), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(manager.OpenFile(nullptr, O_RDONLY), -1);
  EXPECT_EQ(manager.GetOpenCount(), 0u);
}

TEST_F(FileManagerTest, SessionsWriteMessageFilesThroughPostedWrites) {
  fwtest::RunningProactor proactor(4);
  fwtest::Listener<> listener;
  ASSERT_TRUE(listener.IsOpen());
  // The baseline is taken after the listener is open, so AllHandlersCollected compares against a
  // state with only the listener alive.
  const long baseHandlers = amSocketAcceptHandlerBase::GetHandlerCount();
  constexpr int kSessions = 8;
  constexpr int kLines = 50;
  std::vector<std::future<std::string>> answers;
  for (int i = 0; i < kSessions; ++i) {
    // std::launch::async gives each client its own thread, so the eight sessions run at the same
    // time. i is captured by value because the loop variable keeps changing.
    answers.push_back(std::async(std::launch::async, [&, i] {
      Client client;
      if (!client.Connect(listener.Port())) return std::string("<no connection>");
      const std::string answer =
          client.Ask("FILE " + m_Folder + "/session" + std::to_string(i) + ".msg " + std::to_string(kLines));
      client.Ask("QUIT");
      return answer;
    }));
  }
  // Every written line has four digits: 1000 to 1049 for kLines 50. Each line is therefore 10
  // bytes, and the expected reply is "WROTE 500 50".
  const std::string lineText = "line 1000\n";
  for (int i = 0; i < kSessions; ++i) {
    SCOPED_TRACE("session " + std::to_string(i));
    EXPECT_EQ(answers[static_cast<size_t>(i)].get(),
              "WROTE " + std::to_string(kLines * lineText.size()) + " " + std::to_string(kLines));
    std::ifstream file(m_Folder + "/session" + std::to_string(i) + ".msg");
    std::string line;
    for (int n = 0; n < kLines; ++n) {
      ASSERT_TRUE(std::getline(file, line));
      EXPECT_EQ(line, "line " + std::to_string(1000 + n));
    }
  }
  EXPECT_EQ(amACEFileManager::Instance().GetOpenCount(), 0u) << "every session closed its file";
  EXPECT_TRUE(fwtest::AllHandlersCollected(baseHandlers));
}

// Two sessions keep their files open while CloseAll closes them. When the sessions end later, they
// must not close those descriptor numbers a second time.
TEST_F(FileManagerTest, CloseAllClosesFilesOfLiveSessionsAndTheyNeverCloseTwice) {
  fwtest::RunningProactor proactor(2);
  fwtest::Listener<> listener;
  ASSERT_TRUE(listener.IsOpen());
  const long baseHandlers = amSocketAcceptHandlerBase::GetHandlerCount();
  Client first;
  Client second;
  ASSERT_TRUE(first.Connect(listener.Port()));
  ASSERT_TRUE(second.Connect(listener.Port()));
  ASSERT_EQ(first.Ask("KEEPFILE " + m_Folder + "/kept1.msg"), "KEPT");
  ASSERT_EQ(second.Ask("KEEPFILE " + m_Folder + "/kept2.msg"), "KEPT");
  EXPECT_EQ(amACEFileManager::Instance().GetOpenCount(), 2u);

  amACEFileManager::Instance().CloseAll();
  EXPECT_EQ(amACEFileManager::Instance().GetOpenCount(), 0u);
  // New files are likely to get the numbers just freed; the sessions must not close them.
  const int reused1 = open((m_Folder + "/other1").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  const int reused2 = open((m_Folder + "/other2").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(reused1, 0);
  ASSERT_GE(reused2, 0);
  // QUIT ends each session, which is when a session would close a file it still held.
  EXPECT_EQ(first.Ask("QUIT"), "BYE");
  EXPECT_EQ(second.Ask("QUIT"), "BYE");
  ASSERT_TRUE(fwtest::AllHandlersCollected(baseHandlers));
  // The two files opened after CloseAll are still open, so neither session closed a number it no
  // longer owned.
  EXPECT_TRUE(IsOpenFd(reused1));
  EXPECT_TRUE(IsOpenFd(reused2));
  close(reused1);
  close(reused2);
}

}  // namespace
