// Ending programs by file name, running command lists and the restart hook, with real processes.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Tools/hotfix_setup/CBaseThreadHF.h"
#include "Tools/hotfix_setup/HotfixProcess.h"
#include "Tools/hotfix_setup/tests/HotfixTestSupport.h"
#include "platform/win/Utf8.h"
#include "tests/harness/ChildProcess.h"
#include "tests/harness/TempFolder.h"
#include "tests/harness/UnityId.h"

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

TEST(CloseProcess, EndsEveryCopyNamedInAnyLetterCaseAndSparesOthers) {
  harness::TempFolder dir("closeproc");
  hotfixtest::Shell("cp /bin/sleep '" + dir.Path() + "/SleepY27' && cp /bin/sleep '" + dir.Path() + "/other27'");
  harness::ChildProcess first, second, other;
  first.Start(Argv({dir.Path() + "/SleepY27", "60"}));
  second.Start(Argv({dir.Path() + "/SleepY27", "60"}));
  other.Start(Argv({dir.Path() + "/other27", "60"}));
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(hotfix::CloseProcess(L"sLEEPy27", INFINITE), 2);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 9s);  // ended by SIGTERM, not the SIGKILL fallback
  int code = 0;
  EXPECT_TRUE(first.Wait(1s, code));
  EXPECT_TRUE(second.Wait(1s, code));
  EXPECT_TRUE(other.IsRunning());
  EXPECT_EQ(hotfix::CloseProcess(L"SleepY27", INFINITE), 0);
  EXPECT_EQ(hotfix::CloseProcess(L"other2", INFINITE), 0);  // whole names only
  EXPECT_TRUE(other.IsRunning());
  other.Stop(SIGTERM, 2s);
}

TEST(CloseProcess, FallsBackToKillForAProgramThatIgnoresTerm) {
  harness::TempFolder dir("closeproc");
  hotfixtest::Shell("cp /bin/bash '" + dir.Path() + "/stubborn27'");
  harness::ChildProcess child;
  child.Start(Argv({dir.Path() + "/stubborn27", "-c", "trap '' TERM; while :; do sleep 0.1; done"}));
  std::this_thread::sleep_for(300ms);  // let the trap be set
  EXPECT_EQ(hotfix::CloseProcess(L"STUBBORN27", INFINITE), 1);
  int code = 0;
  EXPECT_TRUE(child.Wait(1s, code));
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
