// Processes: command-line splitting, starting programs, exit codes, time-limited waits, termination,
// OpenProcess, priorities, and that no child is left a zombie.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/CommandLine.h"
#include "platform/win/InstallRoot.h"
#include "platform/win/Utf8.h"
#include "platform/win/WinProcess.h"
#include "platform/win/tests/ForkedChild.h"

namespace {

// Starts a command line; the handles are closed at scope end.
class Child {
 public:
  // The command line is kept in a member and passed through data() because CreateProcessW takes a
  // writable buffer.
  explicit Child(std::wstring commandLine, LPCWSTR folder = nullptr, LPVOID environment = nullptr,
                 DWORD flags = 0, LPCWSTR application = nullptr)
      : line_(std::move(commandLine)) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    // Cleared first so that error_ records only what CreateProcessW itself set.
    SetLastError(0);
    started_ = CreateProcessW(application, line_.data(), nullptr, nullptr, FALSE, flags, environment, folder,
                              &startup, &info_);
    error_ = GetLastError();
  }
  // Closes the handles only when the start succeeded. When it failed, info_ stays zero-initialized
  // and Process() returns null.
  ~Child() {
    if (started_) {
      CloseHandle(info_.hProcess);
      CloseHandle(info_.hThread);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool Started() const { return started_ != FALSE; }
  DWORD Error() const { return error_; }
  HANDLE Process() const { return info_.hProcess; }
  HANDLE Thread() const { return info_.hThread; }
  pid_t Pid() const { return static_cast<pid_t>(info_.dwProcessId); }

  // The exit code after a bounded wait; WAIT_TIMEOUT's value when it did not end.
  DWORD ExitCode() const {
    // The 20 s bound keeps a hung child from hanging the test.
    if (WaitForSingleObject(info_.hProcess, 20000) != WAIT_OBJECT_0) return WAIT_TIMEOUT;
    // A marker value that shows when GetExitCodeProcess fails.
    DWORD code = 0xDEADBEEF;
    return GetExitCodeProcess(info_.hProcess, &code) ? code : 0xDEADBEEF;
  }

 private:
  std::wstring line_;
  PROCESS_INFORMATION info_{};
  BOOL started_ = FALSE;
  DWORD error_ = 0;
};

// Removes whatever an earlier run left and recreates the folder, so each test starts with an empty
// per-pid folder under the install root.
std::string ScratchFolder(const std::string& tag) {
  const std::string folder = amwin::InstallRoot() + "/" + tag + "-" + std::to_string(getpid());
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

// A missing file reads as an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Signal 0 only checks that the pid exists. A zombie still exists, so true means the process was
// reaped, not just ended.
bool ProcessIsGone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

TEST(SplitCommandLine, FollowsTheWindowsQuotingRules) {
  const struct {
    const wchar_t* line;
    std::vector<std::wstring> args;
  } cases[] = {
      {L"", {}},
      {L"   ", {}},
      {L"prog", {L"prog"}},
      {L"  prog  a\tb  ", {L"prog", L"a", L"b"}},
      {L"\"C:\\Program Files\\x.exe\" a", {L"C:\\Program Files\\x.exe", L"a"}},
      {L"C:\\dir\\prog.exe \\\\server\\share", {L"C:\\dir\\prog.exe", L"\\\\server\\share"}},
      {L"p \"a b\" c", {L"p", L"a b", L"c"}},
      {L"p a\\\"b", {L"p", L"a\"b"}},
      {L"p a\\\\\"b c\"", {L"p", L"a\\b c"}},
      {L"p a\\\\\\\"b", {L"p", L"a\\\"b"}},
      {L"p a\\\\b", {L"p", L"a\\\\b"}},
      {L"p \"\"", {L"p", L""}},
      {L"p \"a\"\"b c\" d", {L"p", L"a\"b c", L"d"}},
      {L"p a\"b c\"d e", {L"p", L"ab cd", L"e"}},
      {L"p \"x\\\\\"", {L"p", L"x\\"}},
      {L"p \"unterminated arg", {L"p", L"unterminated arg"}},
      {L"\"pro\"g\\\"x y", {L"prog\\x y"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(amwin::ToUtf8(c.line));
    // For example, `a\\"b c"` gives `a\b c`: two backslashes before a quote become one, and the
    // quote opens a quoted part. Three backslashes before a quote give one backslash and a literal
    // quote. Backslashes not before a quote stay as they are. Inside quotes, `""` gives one
    // literal quote. The last case shows that in the first word a backslash does not escape a
    // quote.
    EXPECT_EQ(amwin::SplitCommandLine(c.line), c.args);
  }
}

TEST(CreateProcess, ReportsTheExitCode) {
  const struct {
    const wchar_t* line;
    DWORD code;
  } cases[] = {
      {L"/bin/sh -c \"exit 0\"", 0},
      {L"/bin/sh -c \"exit 3\"", 3},
      {L"sh.exe -c \"exit 5\"", 5},                       // found on PATH without its ".exe"
      {L"/bin/sh -c \"kill -TERM $$\"", 128 + SIGTERM},  // ended by a signal
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(amwin::ToUtf8(c.line));
    Child child(c.line);
    ASSERT_TRUE(child.Started()) << child.Error();
    EXPECT_EQ(child.ExitCode(), c.code);
    // The thread handle is signalled as well once the process has ended.
    EXPECT_EQ(WaitForSingleObject(child.Thread(), 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ProcessIsGone(child.Pid()));  // reaped: no zombie
  }
}

TEST(CreateProcess, FailsWhenTheProgramCannotStart) {
  const std::string folder = ScratchFolder("nostart");
  const std::string plain = folder + "/plain.txt";
  std::ofstream(plain) << "not a program\n";
  const std::wstring plainLine = amwin::FromUtf8(plain);
  const struct {
    const char* what;
    std::wstring line;
    LPCWSTR folder;
    DWORD flags;
    DWORD error;
  } cases[] = {
      {"unknown program", L"no-such-program-amtest arg", nullptr, 0, ERROR_FILE_NOT_FOUND},
      {"missing path", L"/no/such/folder/prog", nullptr, 0, ERROR_FILE_NOT_FOUND},
      {"a folder", L"/tmp", nullptr, 0, ERROR_ACCESS_DENIED},
      {"not executable", plainLine, nullptr, 0, ERROR_ACCESS_DENIED},
      {"missing working folder", L"/bin/sh -c \"exit 0\"", L"/no/such/folder", 0, ERROR_DIRECTORY},
      {"suspended", L"/bin/sh -c \"exit 0\"", nullptr, CREATE_SUSPENDED, ERROR_NOT_SUPPORTED},
      {"empty command line", L"", nullptr, 0, ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Child child(c.line, c.folder, nullptr, c.flags);
    EXPECT_FALSE(child.Started());
    EXPECT_EQ(child.Error(), c.error);
  }
}

TEST(CreateProcess, PassesArgumentsFolderAndEnvironment) {
  const std::string folder = ScratchFolder("args");
  const std::wstring wideFolder = amwin::FromUtf8(folder);
  const std::wstring script =
      L"for a in \\\"$@\\\"; do printf '%s\\n' \\\"$a\\\"; done > args.txt; "
      L"printf '%s' \\\"$AMTEST\\\" > env.txt; pwd > pwd.txt";
  // The `\"` sequences become plain quotes inside the shell's -c argument. The word "sh" becomes
  // $0, and then: "a b" gives `a b`, c\"d gives `c"d`, "" gives an empty argument, e\\f keeps both
  // backslashes, and "x\\" gives `x\`.
  std::wstring line = L"/bin/sh -c \"" + script + L"\" sh \"a b\" c\\\"d \"\" e\\\\f \"x\\\\\"";
  // Each variable ends in a NUL, and the literal's own terminator adds the final NUL that ends the
  // block.
  wchar_t environment[] = L"AMTEST=h\u00e9llo\0OTHER=1\0";
  Child child(line, wideFolder.c_str(), environment, CREATE_UNICODE_ENVIRONMENT);
  ASSERT_TRUE(child.Started()) << child.Error();
  ASSERT_EQ(child.ExitCode(), 0u);
  EXPECT_EQ(ReadFile(folder + "/args.txt"), "a b\nc\"d\n\ne\\\\f\nx\\\n");
  // The wide environment arrives in the child as UTF-8.
  EXPECT_EQ(ReadFile(folder + "/env.txt"), "h\xC3\xA9llo");
  EXPECT_EQ(ReadFile(folder + "/pwd.txt"), folder + "\n");
}

TEST(CreateProcess, ApplicationNameIsTheProgramAndTheCommandLineTheArguments) {
  const std::string folder = ScratchFolder("appname");
  std::wstring line = L"whatever -c \"echo $0 > name.txt\"";
  const std::wstring wideFolder = amwin::FromUtf8(folder);
  // With an application name, /bin/sh is the program that runs, and the command line's first word
  // "whatever" becomes $0.
  Child child(line, wideFolder.c_str(), nullptr, 0, L"/bin/sh");
  ASSERT_TRUE(child.Started()) << child.Error();
  ASSERT_EQ(child.ExitCode(), 0u);
  EXPECT_EQ(ReadFile(folder + "/name.txt"), "whatever\n");
}

TEST(CreateProcess, ChildrenGetOnlyTheStandardDescriptors) {
  // Opened without O_CLOEXEC and copied to 50; the child must still not see descriptor 50.
  const int fd = open("/dev/null", O_RDONLY);  // inheritable
  ASSERT_GE(fd, 0);
  ASSERT_EQ(dup2(fd, 50), 50);
  const struct {
    const wchar_t* line;
    DWORD code;
  } cases[] = {
      {L"/bin/sh -c \"test -e /proc/self/fd/1\"", 0},
      {L"/bin/sh -c \"test -e /proc/self/fd/50\"", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(amwin::ToUtf8(c.line));
    Child child(c.line);
    ASSERT_TRUE(child.Started()) << child.Error();
    EXPECT_EQ(child.ExitCode(), c.code);
  }
  close(50);
  close(fd);
}

TEST(CreateProcess, ATimedWaitOnARunningChildTimesOutAndTerminateEndsIt) {
  // Run directly so that terminating it ends the sleep itself.
  Child child(L"sleep 60");  // no shell, whose sleep would outlive it
  ASSERT_TRUE(child.Started()) << child.Error();
  EXPECT_EQ(WaitForSingleObject(child.Process(), 50), WAIT_TIMEOUT);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(child.Process(), &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_TRUE(TerminateProcess(child.Process(), 42));
  EXPECT_EQ(child.ExitCode(), 42u);
  SetLastError(0);
  // A second terminate on an ended process is refused, and the exit code stays 42.
  EXPECT_FALSE(TerminateProcess(child.Process(), 43));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(child.ExitCode(), 42u);
  EXPECT_TRUE(ProcessIsGone(child.Pid()));
}

// FILETIME as a single count of 100-ns ticks.
uint64_t TicksOf(const FILETIME& time) { return amwin::FileTimeToTicks(time); }

// What a budget charges is the CPU a child used, not how long it ran: a sleeper uses almost none, a busy
// loop some; both are known only once the child has ended.
TEST(GetProcessTimes, GivesAnEndedChildsCpuTimeNotItsRunningTime) {
  FILETIME created{}, exited{}, kernel{}, user{};
  {
    Child running(L"sleep 60");
    ASSERT_TRUE(running.Started()) << running.Error();
    SetLastError(0);
    // Times are refused for a child that has not ended.
    EXPECT_FALSE(GetProcessTimes(running.Process(), &created, &exited, &kernel, &user));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    EXPECT_TRUE(TerminateProcess(running.Process(), 1));
    EXPECT_EQ(running.ExitCode(), 1u);
  }
  constexpr uint64_t kSecond = 10000000;  // 100-ns ticks
  Child sleeper(L"sleep 1");
  ASSERT_TRUE(sleeper.Started()) << sleeper.Error();
  EXPECT_EQ(sleeper.ExitCode(), 0u);
  ASSERT_TRUE(GetProcessTimes(sleeper.Process(), &created, &exited, &kernel, &user)) << GetLastError();
  // Ran about a second (at least 0.9 s) while its CPU time stays under half a second.
  EXPECT_GE(TicksOf(exited) - TicksOf(created), kSecond * 9 / 10);
  EXPECT_LT(TicksOf(kernel) + TicksOf(user), kSecond / 2);

  Child busy(L"/bin/sh -c \"i=0; while [ $i -lt 200000 ]; do i=$((i+1)); done; exit 4\"");
  ASSERT_TRUE(busy.Started()) << busy.Error();
  EXPECT_EQ(busy.ExitCode(), 4u);
  ASSERT_TRUE(GetProcessTimes(busy.Process(), &created, &exited, &kernel, &user)) << GetLastError();
  EXPECT_GT(TicksOf(user), 0u);
  // CPU time may not exceed the wall-clock life plus 0.1 s of slack.
  EXPECT_LE(TicksOf(kernel) + TicksOf(user), TicksOf(exited) - TicksOf(created) + kSecond / 10);
}

// Ended: no such process, or only its zombie left for whoever adopted it.
bool ProcessHasEnded(pid_t pid) {
  if (ProcessIsGone(pid)) return true;
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  // The state letter follows ") " after the command name; rfind finds the last ')' because the
  // name itself may contain ')'. For example, "123 (sleep) Z ..." has ')' at index 10 and 'Z' at
  // index 12.
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

TEST(CreateProcess, TerminatingAGroupEndsTheChildAndWhatItStarted) {
  const std::string folder = ScratchFolder("group");
  const std::string pidFile = folder + "/grandchild";
  const std::wstring script = amwin::FromUtf8("sleep 300 & echo $! > " + pidFile + "; wait");
  // The script starts a background sleep, writes its pid to the file, and waits for it.
  Child child(L"/bin/sh -c \"" + script + L"\"", nullptr, nullptr, CREATE_NEW_PROCESS_GROUP);
  ASSERT_TRUE(child.Started()) << child.Error();
  // With the flag, the child leads a group of its own.
  EXPECT_EQ(getpgid(child.Pid()), child.Pid());
  pid_t grandchild = 0;
  // Polls up to 2000 × 10 ms; an empty or missing file gives atoi 0, which means keep polling.
  for (int i = 0; i < 2000 && grandchild == 0; ++i) {
    grandchild = static_cast<pid_t>(std::atoi(ReadFile(pidFile).c_str()));
    if (grandchild == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_GT(grandchild, 0);
  // STILL_ACTIVE's value is given on purpose, and the exit code below must report it as given.
  ASSERT_TRUE(TerminateProcessGroup(child.Process(), STILL_ACTIVE));
  EXPECT_EQ(child.ExitCode(), STILL_ACTIVE);
  EXPECT_TRUE(ProcessIsGone(child.Pid()));
  // The grandchild is adopted elsewhere and may stay a zombie, which ProcessHasEnded accepts.
  for (int i = 0; i < 2000 && !ProcessHasEnded(grandchild); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(ProcessHasEnded(grandchild));
  SetLastError(0);
  EXPECT_FALSE(TerminateProcessGroup(child.Process(), 1));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST(CreateProcess, OnlyAChildLeadingItsOwnGroupIsEndedAsAGroup) {
  Child child(L"sleep 60");
  ASSERT_TRUE(child.Started()) << child.Error();
  // Without the flag, a group terminate is refused, so it cannot reach the test's own group.
  EXPECT_EQ(getpgid(child.Pid()), getpgid(0));  // without the flag it stays in ours
  SetLastError(0);
  EXPECT_FALSE(TerminateProcessGroup(child.Process(), 1));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(TerminateProcess(child.Process(), 7));
  EXPECT_EQ(child.ExitCode(), 7u);
}

TEST(CreateProcess, AChildNobodyWaitsForIsStillReaped) {
  pid_t pid = 0;
  {
    Child child(L"/bin/sh -c \"exit 0\"");
    ASSERT_TRUE(child.Started()) << child.Error();
    pid = child.Pid();
  }
  // Bounded: the child ends at once; only a missing reaper keeps it as a zombie.
  for (int i = 0; i < 1000 && !ProcessIsGone(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(ProcessIsGone(pid));
}

TEST(OpenProcess, OurChildSharesItsObject) {
  Child child(L"/bin/sh -c \"exit 9\"");
  ASSERT_TRUE(child.Started());
  HANDLE opened = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, static_cast<DWORD>(child.Pid()));
  // Only when the open succeeds are its pid, wait and exit code checked against the child.
  if (opened != nullptr) {  // the child may have been reaped already, which is fine
    EXPECT_EQ(GetProcessId(opened), static_cast<DWORD>(child.Pid()));
    EXPECT_EQ(WaitForSingleObject(opened, 20000), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(opened, &code));
    EXPECT_EQ(code, 9u);
    CloseHandle(opened);
  }
  EXPECT_EQ(child.ExitCode(), 9u);
}

TEST(OpenProcess, AnotherProcessCanBeWaitedForAndTerminated) {
  // A child not started by CreateProcessW.
  ForkedChild other([](int notify) {
    ForkedChild::Notify(notify);
    pause();
    return 0;
  });
  ASSERT_TRUE(other.AwaitNotice());
  HANDLE process = OpenProcess(PROCESS_ALL_ACCESS, FALSE, static_cast<DWORD>(other.Pid()));
  ASSERT_NE(process, nullptr);
  EXPECT_EQ(WaitForSingleObject(process, 0), WAIT_TIMEOUT);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(process, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_TRUE(TerminateProcess(process, 7));
  EXPECT_EQ(WaitForSingleObject(process, 20000), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeProcess(process, &code));
  EXPECT_EQ(code, 7u);
  // The child really died of SIGKILL, yet the handle reports the 7 that was given to
  // TerminateProcess.
  EXPECT_EQ(other.Wait(), 128 + SIGKILL);
  CloseHandle(process);

  SetLastError(0);
  // A pid with no process behind it is refused with ERROR_INVALID_PARAMETER.
  EXPECT_EQ(OpenProcess(SYNCHRONIZE, FALSE, 0x7FFFFFF0u), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(GetCurrentProcess, IsAPseudoHandleForThisProcess) {
  HANDLE self = GetCurrentProcess();
  EXPECT_EQ(GetProcessId(self), static_cast<DWORD>(getpid()));
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(self, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  // The pseudo handle cannot be closed or waited on.
  EXPECT_FALSE(CloseHandle(self));
  EXPECT_EQ(WaitForSingleObject(self, 0), WAIT_FAILED);
}

TEST(SetPriorityClass, LowersEveryThreadOfTheProcess) {
  ForkedChild child([](int) {
    pid_t tid = 0;
    HANDLE started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread worker([&] {
      // The worker's own thread id, read before it reports.
      tid = static_cast<pid_t>(syscall(SYS_gettid));
      SetEvent(started);
      WaitForSingleObject(done, INFINITE);
    });
    WaitForSingleObject(started, INFINITE);
    int result = 0;
    if (!SetPriorityClass(GetCurrentProcess(), BELOW_NORMAL_PRIORITY_CLASS)) result = 1;
    // Lowering the class must reach the other thread as well, which then has a nice value of 10.
    if (result == 0 && getpriority(PRIO_PROCESS, static_cast<id_t>(tid)) != 10) result = 2;
    if (result == 0 && GetPriorityClass(GetCurrentProcess()) != BELOW_NORMAL_PRIORITY_CLASS) result = 3;
    // An unknown class value must be refused.
    if (result == 0 && SetPriorityClass(GetCurrentProcess(), 0x1234)) result = 4;
    // Lets the worker end so that the join returns.
    SetEvent(done);
    worker.join();
    return result;
  });
  EXPECT_EQ(child.Wait(), 0);
}

}  // namespace
