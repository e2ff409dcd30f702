// Ending programs by file name, running command lists and the restart hook, with real processes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <climits>
#include <clocale>
#include <csignal>
#include <cwctype>
#include <fstream>
#include <string>
#include <vector>

#include "Tools/hotfix_setup/CBaseThreadHF.h"
#include "Tools/hotfix_setup/HotfixProcess.h"
#include "Tools/hotfix_setup/tests/HotfixTestSupport.h"
#include "platform/win/Utf8.h"
#include "tests/harness/ChildProcess.h"
#include "tests/harness/ScopedLocale.h"
#include "tests/harness/TempFolder.h"
#include "tests/harness/UnityId.h"
#include "tests/harness/Wait.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

using namespace std::chrono_literals;

harness::SpawnOptions Argv(std::vector<std::string> argv) {
  harness::SpawnOptions options;
  options.argv = std::move(argv);
  return options;
}

class TestRun : public CBaseThreadHF {
 public:
  explicit TestRun(const std::string& logFolder) : CBaseThreadHF(logFolder) {}
  int Run() override { return 0; }
};

// Program names of this run only: another run of these tests on the machine has its own.
std::string RunName(const std::string& stem) { return stem + std::to_string(getpid()); }

// The child's program file name, as CloseProcess reads it ("" while unreadable).
std::string ProgramName(pid_t pid) {
  char target[PATH_MAX];
  const ssize_t n = readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), target, sizeof target - 1);
  if (n <= 0) return std::string();
  target[n] = '\0';
  const std::string path(target);
  return path.substr(path.rfind('/') + 1);
}

// Starts argv and returns once the child runs the program `name`: until its exec the child is a copy of
// this test.
void StartProgram(harness::ChildProcess& child, const std::string& name, std::vector<std::string> argv) {
  child.Start(Argv(std::move(argv)));
  ASSERT_TRUE(harness::WaitUntil([&] { return ProgramName(child.Pid()) == name; })) << name << " did not start";
}

// Whether the process ignores SIGTERM now (its SigIgn mask in /proc).
bool IgnoresTerm(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigIgn:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1;
  }
  return false;
}

TEST(CloseProcess, EndsEveryCopyNamedInAnyLetterCaseAndSparesOthers) {
  harness::TempFolder dir("closeproc");
  const std::string sleepy = RunName("SleepY"), other = RunName("other");
  hotfixtest::Shell("cp /bin/sleep '" + dir.Path() + "/" + sleepy + "' && cp /bin/sleep '" + dir.Path() + "/" +
                    other + "'");
  harness::ChildProcess first, second, spared;
  StartProgram(first, sleepy, {dir.Path() + "/" + sleepy, "60"});
  StartProgram(second, sleepy, {dir.Path() + "/" + sleepy, "60"});
  StartProgram(spared, other, {dir.Path() + "/" + other, "60"});
  std::wstring anyCase = amwin::FromUtf8(sleepy);
  for (wchar_t& c : anyCase) c = std::iswupper(c) ? std::towlower(c) : std::towupper(c);
  EXPECT_EQ(hotfix::CloseProcess(anyCase, INFINITE), 2);
  int code = 0;
  EXPECT_TRUE(first.Wait(10s, code));
  EXPECT_EQ(code, 128 + SIGTERM);  // ended by SIGTERM, not the SIGKILL fallback
  EXPECT_TRUE(second.Wait(10s, code));
  EXPECT_EQ(code, 128 + SIGTERM);
  EXPECT_TRUE(spared.IsRunning());
  EXPECT_EQ(hotfix::CloseProcess(amwin::FromUtf8(sleepy), INFINITE), 0);
  EXPECT_EQ(hotfix::CloseProcess(amwin::FromUtf8(other.substr(0, other.size() - 1)), INFINITE), 0);  // whole names
  EXPECT_TRUE(spared.IsRunning());
  spared.Stop(SIGTERM, 2s);
}

// A host that sets no locale: a program name beyond ASCII is still matched in another letter case.
TEST(CloseProcess, MatchesNamesBeyondAsciiInTheCLocale) {
  const harness::ScopedLocale cLocale;
  ASSERT_TRUE(cLocale.Set());
  harness::TempFolder dir("closeproc");
  const std::string upper = RunName("M\xC3\x9C" "NCHEN");
  hotfixtest::Shell("cp /bin/sleep '" + dir.Path() + "/" + upper + "'");
  harness::ChildProcess child;
  StartProgram(child, upper, {dir.Path() + "/" + upper, "60"});
  EXPECT_EQ(hotfix::CloseProcess(amwin::FromUtf8(RunName("m\xC3\xBC" "nchen")), INFINITE), 1);
  int code = 0;
  EXPECT_TRUE(child.Wait(10s, code));
  EXPECT_EQ(code, 128 + SIGTERM);
}

TEST(CloseProcess, FallsBackToKillForAProgramThatIgnoresTerm) {
  harness::TempFolder dir("closeproc");
  const std::string stubborn = RunName("stubborn");
  hotfixtest::Shell("cp /bin/sleep '" + dir.Path() + "/" + stubborn + "'");
  harness::ChildProcess child;
  // An ignored signal stays ignored across exec; one process that never forks a copy of itself.
  StartProgram(child, stubborn, {"/bin/sh", "-c", "trap '' TERM; exec '" + dir.Path() + "/" + stubborn + "' 60"});
  ASSERT_TRUE(harness::WaitUntil([&] { return IgnoresTerm(child.Pid()); }));
  std::wstring upper = amwin::FromUtf8(stubborn);
  for (wchar_t& c : upper) c = std::towupper(c);
  EXPECT_EQ(hotfix::CloseProcess(upper, INFINITE), 1);
  int code = 0;
  EXPECT_TRUE(child.Wait(10s, code));
  EXPECT_EQ(code, 128 + SIGKILL);
}

TEST(RunCommands, LogsExitCodesAndUnstartableCommands) {
  harness::TempFolder dir("runcmd");
  TestRun run(dir.Path());
  const StringList commands = {L"sh -c \"exit 3\"", L"no-such-program-27 x", L"true"};
  EXPECT_EQ(run.RunCommands(commands, FALSE), 0);
  EXPECT_EQ(run.RunCommands({L"no-such-program-27", L"true"}, TRUE), -1);
  EXPECT_EQ(hotfixtest::ReadLogAsUtf8(dir.Path()),
            "Run command : sh -c \"exit 3\". Code:3\r\n"
            "Failed to run command : no-such-program-27 x\r\n"
            "Run command : true\r\n"
            "Failed to run command : no-such-program-27\r\n");
}

TEST(RebootMachine, LogsAndCallsTheHook) {
  harness::TempFolder dir("reboot");
  TestRun run(dir.Path());
  int calls = 0;
  CBaseThreadHF::SetRebootHook([&calls] { ++calls; });
  run.RebootMachine();
  CBaseThreadHF::SetRebootHook(nullptr);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(hotfixtest::ReadLogAsUtf8(dir.Path()), "RebootMachine..\r\n");
}

}  // namespace AM_UNITY_ID
}  // namespace
