// Running the extractor: exit codes, a run that hangs ended with what it started at the (raised) limit, and the
// per-command-line lock between processes: the same line takes turns, different lines run at once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "mimeletter/CDecompRAR.h"
#include "platform/win/Utf8.h"
#include "platform/win/tests/ForkedChild.h"
#include "tests/harness/TempFolder.h"
#include "tests/harness/Wait.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

using harness::ReadTextFile;
using harness::WaitUntil;

// Ended: no such process, or only its zombie left for whoever adopted it.
bool ProcessHasEnded(pid_t pid) {
  if (kill(pid, 0) != 0 && errno == ESRCH) return true;
  const std::string stat = ReadTextFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

int Count(const std::string& text, const std::string& word) {
  int n = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

class ExtractorRunTest : public ::testing::Test {
 protected:
  std::string Script(const std::string& name, const std::string& body) {
    const std::string path = m_folder.Path() + "/" + name;
    harness::WriteTextFile(path, "#!/bin/sh\n" + body);
    chmod(path.c_str(), 0700);
    return path;
  }
  static CStringW Line(const std::string& text) { return CStringW(amwin::FromUtf8(text).c_str()); }

  harness::TempFolder m_folder{"extractorrun_test"};
};

TEST_F(ExtractorRunTest, GivesTheExitCodeOrMinusOneWhenNothingStarted) {
  const std::string exitWith = Script("exit.sh", "exit \"$1\"\n");
  EXPECT_EQ(CDecompRAR::RunProcessAndWait(Line(exitWith + " 0"), 60), 0);
  EXPECT_EQ(CDecompRAR::RunProcessAndWait(Line(exitWith + " 3"), 60), 3);
  EXPECT_EQ(CDecompRAR::RunExtractorSerialised(Line(exitWith + " 2")), 2);
  EXPECT_EQ(CDecompRAR::RunProcessAndWait(Line(m_folder.Path() + "/missing e -p- a b"), 60), -1);
}

// The stand-in writes its own and its helper's pids, then hangs while the helper keeps writing.
TEST_F(ExtractorRunTest, AHangingRunIsEndedWithWhatItStartedAtTheLimitRaisedToTenSeconds) {
  const std::string folder = m_folder.Path();
  const std::string hang = Script("hang.sh",
                                  "echo $$ > " + folder + "/pid\n"
                                  "(while :; do echo x >> " + folder + "/out; sleep 0.05; done) &\n"
                                  "echo $! > " + folder + "/helper\n"
                                  "wait\n");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(CDecompRAR::RunProcessAndWait(Line(hang + " e -p- archive folder"), 1), 259);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  const pid_t child = static_cast<pid_t>(std::atoi(ReadTextFile(folder + "/pid").c_str()));
  const pid_t helper = static_cast<pid_t>(std::atoi(ReadTextFile(folder + "/helper").c_str()));
  ASSERT_GT(child, 0);
  ASSERT_GT(helper, 0);
  EXPECT_TRUE(ProcessHasEnded(child));  // reaped before the return
  EXPECT_TRUE(WaitUntil([&] { return ProcessHasEnded(helper); }));
}

// Each run notes its start, waits for the go file and notes its end; a run that finds another one inside notes
// the overlap.
class ExtractorLockTest : public ExtractorRunTest {
 protected:
  void SetUp() override {
    m_turn = Script("turn.sh",
                    "mkdir \"$1.held\" 2>/dev/null || echo overlap >> \"$1\"\n"
                    "echo start >> \"$1\"\n"
                    "i=0; while [ ! -e \"$2\" ] && [ $i -lt 2000 ]; do sleep 0.01; i=$((i+1)); done\n"
                    "echo end >> \"$1\"\n"
                    "rmdir \"$1.held\"\n");
    m_go = m_folder.Path() + "/go";
  }
  CStringW TurnLine(const std::string& log) { return Line(m_turn + " " + log + " " + m_go); }
  static std::function<int(int)> Runner(CStringW line) {
    return [line](int) { return CDecompRAR::RunExtractorSerialised(line); };
  }
  void Go() { harness::WriteTextFile(m_go, ""); }

  std::string m_turn;
  std::string m_go;
};

TEST_F(ExtractorLockTest, TwoProcessesRunningTheSameLineTakeTurns) {
  const std::string log = m_folder.Path() + "/same";
  ForkedChild first(Runner(TurnLine(log)));
  ForkedChild second(Runner(TurnLine(log)));
  ASSERT_TRUE(first.Started() && second.Started());
  ASSERT_TRUE(WaitUntil([&] { return Count(ReadTextFile(log), "start") >= 1; }));
  // The other process is waiting for the lock now; given time it must still not start.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(Count(ReadTextFile(log), "start"), 1);
  Go();
  EXPECT_EQ(first.Wait(), 0);
  EXPECT_EQ(second.Wait(), 0);
  EXPECT_EQ(ReadTextFile(log), "start\nend\nstart\nend\n");
}

TEST_F(ExtractorLockTest, DifferentLinesRunAtOnce) {
  const std::string one = m_folder.Path() + "/one";
  const std::string two = m_folder.Path() + "/two";
  ForkedChild first(Runner(TurnLine(one)));
  ForkedChild second(Runner(TurnLine(two)));
  ASSERT_TRUE(first.Started() && second.Started());
  // Both inside before either may finish.
  EXPECT_TRUE(WaitUntil([&] { return ReadTextFile(one) == "start\n" && ReadTextFile(two) == "start\n"; }));
  Go();
  EXPECT_EQ(first.Wait(), 0);
  EXPECT_EQ(second.Wait(), 0);
}

TEST(ExtractorLockName, IsTheLineWithoutBlanksAndPercentDWithSeparatorsAsUnderscoresCutTo260) {
  struct Case {
    const wchar_t* line;
    const wchar_t* name;
  } cases[] = {
      {L"unrar.exe e -p- C:\\a b\\x.rar C:\\d\\", L"AM-unrar.exee-p-C:_ab_x.rarC:_d_-3FCA2A3B-5045-11d6-B89A-0002552A1CD7"},
      {L"x %d/y%%dz", L"AM-x_y%z-3FCA2A3B-5045-11d6-B89A-0002552A1CD7"},
  };
  for (const Case& c : cases) EXPECT_STREQ(CDecompRAR::LockName(c.line).GetString(), c.name) << c.line;
  const CStringW longName = CDecompRAR::LockName(CStringW(L'a', 400));
  EXPECT_EQ(longName.GetLength(), 260);
  EXPECT_STREQ(longName.Left(4).GetString(), L"AM-a");
}

}  // namespace AM_UNITY_ID
}  // namespace
