// The trace log: what each level lets through, the line's shape, the assertion text, whole lines
// under many writers, rotation, the settings read from the registry, and root's traces out of the service
// account's reach.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "family/qelplatform/RegistryKey.h"
#include "family/qelplatform/Tracer.h"
#include "platform/win/ErrorTrace.h"
#include "platform/win/InstallRoot.h"
#include "platform/win/ObjectFolder.h"
#include "platform/win/tests/ForkedChild.h"
#include "tests/harness/TheAccount.h"

namespace {

// Lines are split on '\n' only. A file that does not exist gives an empty vector, because the
// stream fails and the loop never runs.
std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// What follows the timestamp, process and thread of a line: "ERROR text".
std::string Body(const std::string& line) {
  // The pattern is a date, a time with milliseconds, then "pid:tid" and the body. It is static so
  // it is compiled only once. A line that does not match is returned tagged "<malformed> ", so a
  // comparison fails and shows the whole line.
  static const std::regex kLine(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \d+:\d+ (.*)$)");
  std::smatch m;
  return std::regex_match(line, m, kLine) ? m[1].str() : "<malformed> " + line;
}

class TracerTest : public ::testing::Test {
 protected:
  // The tracer is one instance for the whole process, so each test starts over: it removes the log
  // and its ".1" rotation, sets level 0 and the default size limit, and clears AM_TRACE_LEVEL,
  // which ReloadSettings prefers over the registry.
  void SetUp() override {
    ::unsetenv("AM_TRACE_LEVEL");
    std::filesystem::remove(path_);
    std::filesystem::remove(path_ + ".1");
    tracer_.SetLevel(0);
    tracer_.SetMaxFileSize(Tracer::kDefaultMaxFileSize);
  }
  // Some tests lower the size limit, and a later test must not inherit it.
  void TearDown() override { tracer_.SetMaxFileSize(Tracer::kDefaultMaxFileSize); }

  std::vector<std::string> Bodies() {
    std::vector<std::string> bodies;
    for (const std::string& line : Lines(path_)) bodies.push_back(Body(line));
    return bodies;
  }

  // path_ is declared after tracer_ because members are initialised in declaration order and path_
  // reads from tracer_.
  Tracer& tracer_ = Tracer::GetInstance();
  const std::string path_ = tracer_.GetFilePath();
};

// One row is a configured level, the level a trace asks for, and whether that trace must reach the
// file.
struct LevelCase {
  int configured;
  int asked;
  bool written;
};

TEST_F(TracerTest, LevelsDecideWhatIsWritten) {
  // A trace is written when its level is at or below the configured level, so level 5 still writes
  // errors and level 4 drops a level-5 trace.
  const LevelCase cases[] = {
      {0, Tracer::kLevelError, true},  {0, Tracer::kLevelLocation, false}, {0, Tracer::kLevelDump, false},
      {1, Tracer::kLevelLocation, true}, {1, Tracer::kLevelDump, false},  {3, Tracer::kLevelDump, true},
      {4, 5, false},                     {5, 5, true},                      {5, Tracer::kLevelError, true},
  };
  // n counts every case, written or not, so marker "caseN" always matches index N of cases.
  int n = 0;
  for (const LevelCase& c : cases) {
    tracer_.SetLevel(c.configured);
    EXPECT_EQ(tracer_.IsLevelEnabled(c.asked), c.written) << "level " << c.configured << " asked " << c.asked;
    const std::wstring marker = L"case" + std::to_wstring(n++);
    switch (c.asked) {
      case Tracer::kLevelError: Tracer::TraceError(L"%s", marker.c_str()); break;
      case Tracer::kLevelLocation: Tracer::TraceLocation(L"%s", marker.c_str()); break;
      case Tracer::kLevelDump: Tracer::TraceDump(L"%s", marker.c_str()); break;
      // Levels without a helper of their own, such as 5, go through the generic Trace.
      default: Tracer::Trace(c.asked, L"%s", marker.c_str()); break;
    }
  }
  std::vector<std::string> expected;
  const char* tags[] = {"ERROR", "TRACE", "", "DUMP"};
  for (int i = 0; i < n; ++i) {
    const LevelCase& c = cases[i];
    if (!c.written) continue;
    // The tag is looked up by level up to 3, and above that it is "L" plus the number. For
    // example, case 7 at level 5 is expected as "L5 case7".
    const std::string tag = c.asked <= 3 ? tags[c.asked] : "L" + std::to_string(c.asked);
    expected.push_back(tag + " case" + std::to_string(i));
  }
  // The expected list keeps case order and has no entry for a disabled level, which checks both
  // what was dropped and what was written.
  EXPECT_EQ(Bodies(), expected);
}

// Wide formats take %s as wide text and %S as narrow text. Output is UTF-8, a trailing "\n" or
// "\r\n" is dropped, and an inner newline is written as the two characters "\n" so that each entry
// stays on one line.
TEST_F(TracerTest, FormatsWithWindowsRulesOnOneLine) {
  tracer_.SetLevel(1);
  Tracer::TraceLocation(L"Worker thread %d started.\n", 42);
  Tracer::TraceError(L"wide %s narrow %S hex 0x%X", L"\u00e4\u20ac", "ok", 255u);
  Tracer::TraceLocation("narrow %s %d\r\n", "caf\xc3\xa9", -1);
  Tracer::TraceLocation(L"\nFlushed DHA Cache - Results are being Refreshed\n");
  EXPECT_EQ(Bodies(), (std::vector<std::string>{"TRACE Worker thread 42 started.",
                                                "ERROR wide \xc3\xa4\xe2\x82\xac narrow ok hex 0xFF",
                                                "TRACE narrow caf\xc3\xa9 -1",
                                                "TRACE \\nFlushed DHA Cache - Results are being Refreshed"}));
  // The line carries this process and thread.
  const std::string line = Lines(path_).at(0);
  // The process and thread ids are checked on the first line only.
  EXPECT_NE(line.find(" " + std::to_string(::getpid()) + ":" + std::to_string(::gettid()) + " "), std::string::npos);
}

// The layers below this library (the window layer's "dialog template: ..." and the like) report through
// amwin::TraceError; with the trace log loaded their errors are its lines, written at every level.
TEST_F(TracerTest, LowerLayerErrorsLandInTheLog) {
  // SetUp left the level at 0, so this also shows that lower-layer errors are written at the
  // lowest level. Their trailing newline is dropped like the tracer's own.
  amwin::TraceError(L"dialog template: %s\n", L"no template 21070");
  EXPECT_EQ(Bodies(), (std::vector<std::string>{"ERROR dialog template: no template 21070"}));
}

TEST_F(TracerTest, AssertTracesExpressionFileAndLineAndGoesOn) {
  // The narrow and wide overloads both write the expression, file and line exactly as they are
  // passed.
  Tracer::Assert("m_nTimerID != INVALID_TIMER_ID", ".\\amDailyTimer", 60);
  Tracer::Assert(L"pParent", L"PropertyDataStore", 35);
  int reached = 0;
  // assertLine is computed from the next line, so nothing may be inserted between this macro and
  // that line.
  QEL_ASSERT(reached == 1);
  const int assertLine = __LINE__ - 1;
  // An assertion that holds writes nothing, which is why the expected list has three entries.
  QEL_ASSERT(reached == 0);  // holds: nothing written
  reached = 1;
  EXPECT_EQ(Bodies(), (std::vector<std::string>{
                          "ERROR ASSERT(m_nTimerID != INVALID_TIMER_ID) false at .\\amDailyTimer:60",
                          "ERROR ASSERT(pParent) false at PropertyDataStore:35",
                          "ERROR ASSERT(reached == 1) false at " + std::string(__FILE__) + ":" +
                              std::to_string(assertLine),
                      }));
  // The assignment after the failed assertion ran, so a failed assertion only traces and execution
  // continues.
  EXPECT_EQ(reached, 1);
}

TEST_F(TracerTest, ThreadsAndProcessesNeverBreakALine) {
  // 8 threads of 1000 lines plus 1000 lines from the child give 9000 distinct markers.
  constexpr int kThreads = 8, kLines = 1000;
  tracer_.SetLevel(1);
  const std::string padding(200, 'x');  // long enough that a split write would show
  // The fork happens before any thread starts, so the child is a copy of a process with only one
  // thread.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // _exit skips the test framework's exit handling in the child.
  if (child == 0) {
    for (int i = 0; i < kLines; ++i) Tracer::TraceLocation("P%d %s", i, padding.c_str());
    ::_exit(0);
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &padding] {
      for (int i = 0; i < kLines; ++i) Tracer::TraceLocation(L"T%d-%d %S", t, i, padding.c_str());
    });
  }
  for (std::thread& thread : threads) thread.join();
  int status = -1;
  // The parent polls for up to 6000 × 10 ms, which is 60 s. With WNOHANG, status is left at -1 as
  // long as the child has not ended.
  for (int i = 0; i < 6000 && ::waitpid(child, &status, WNOHANG) == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // A child that is still running is killed and reaped, and the assertion below then fails on its
  // signal status.
  if (status == -1) ::kill(child, SIGKILL), ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // The whole body must match one marker followed by the full padding, so any interleaved or split
  // write is counted as malformed.
  const std::regex kEntry("TRACE (T\\d-\\d+|P\\d+) " + padding);
  std::map<std::string, int> seen;
  int malformed = 0;
  for (const std::string& body : Bodies()) {
    std::smatch m;
    if (std::regex_match(body, m, kEntry)) {
      ++seen[m[1].str()];
    } else {
      ++malformed;
    }
  }
  EXPECT_EQ(malformed, 0);
  // The number of distinct markers together with a count of 1 for each shows that no line was lost
  // or duplicated.
  EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kLines + kLines));
  for (const auto& [marker, count] : seen) EXPECT_EQ(count, 1) << marker;
}

TEST_F(TracerTest, FullFileIsRotatedOnceWithoutLosingLines) {
  tracer_.SetLevel(1);
  tracer_.SetMaxFileSize(4096);
  // Each line is roughly 100 bytes (header, "TRACE ", the numbered text and 50 y's), so 60 lines
  // cross the 4096-byte limit once.
  constexpr int kLines = 60;  // about 6000 bytes: one rotation
  for (int i = 0; i < kLines; ++i) Tracer::TraceLocation(L"line %03d %s", i, std::wstring(50, L'y').c_str());
  const std::vector<std::string> older = Lines(path_ + ".1"), newer = Lines(path_);
  ASSERT_FALSE(older.empty());
  // The rotated file reached the limit, and the current file holds only what came after it.
  EXPECT_GE(std::filesystem::file_size(path_ + ".1"), 4096u);
  EXPECT_LT(std::filesystem::file_size(path_), 4096u);
  std::vector<std::string> all;
  for (const auto& l : older) all.push_back(Body(l).substr(6, 14));
  for (const auto& l : newer) all.push_back(Body(l).substr(6, 14));
  ASSERT_EQ(all.size(), static_cast<size_t>(kLines));
  for (int i = 0; i < kLines; ++i) {
    char expected[16];
    std::snprintf(expected, sizeof expected, "line %03d yyyyy", i);
    EXPECT_EQ(all[i], expected);
  }
}

// Root's trace and its rotation lock are root's alone, in its own folder of named objects: the account's full
// file and held lock at the same name in log/ neither stop nor receive root's entries. And a rotation lock
// another process holds is not waited for: the entries go on into the full file.
TEST_F(TracerTest, RootNeitherWaitsOnNorWritesWhatTheAccountCanHold) {
  bool found = false;
  const harness::TheAccount account = harness::TheAccount::Find(found);
  // The test needs both root and the harness account, so it is stopped, not failed in some other
  // way, when either is missing.
  ASSERT_TRUE(found && ::geteuid() == 0) << harness::kNeedsTheAccount;
  const std::string log = amwin::RootFolder("log");
  // Giving the account ownership of log/ lets the account create the file and lock at the name
  // root would use there.
  ASSERT_EQ(::chown(log.c_str(), account.uid, account.gid), 0);
  const std::string accounts = log + "/" + program_invocation_short_name + ".trace.log";
  // Root's trace lives in the named-object folder, not in log/.
  EXPECT_EQ(path_, amwin::NamedObjectFolder() + "/" + program_invocation_short_name + ".trace.log");
  tracer_.SetLevel(1);
  // With a 64-byte limit, every entry finds the file full and tries to rotate.
  tracer_.SetMaxFileSize(64);
  Tracer::TraceLocation("before the holders");
  ForkedChild holders([&](int notify) {
    // Root's own lock is taken before Become(), because once the child has dropped to the account
    // it could no longer open it.
    const int roots = ::open((path_ + ".lock").c_str(), O_RDONLY);  // root's own, held as root's writers would
    if (roots < 0 || ::flock(roots, LOCK_EX) != 0 || !account.Become()) return 1;
    const int full = ::open(accounts.c_str(), O_CREAT | O_WRONLY, 0644);
    const int lock = ::open((accounts + ".lock").c_str(), O_CREAT | O_RDONLY, 0644);
    // 11 << 20 is 11534336 bytes. The return codes 1 and 2 tell apart a failure before and after
    // becoming the account.
    if (full < 0 || ::ftruncate(full, 11 << 20) != 0 || lock < 0 || ::flock(lock, LOCK_EX) != 0) return 2;
    // The parent is told only once all three objects are in place. pause() then holds them until
    // the child is killed.
    ForkedChild::Notify(notify);
    pause();
    return 0;
  });
  ASSERT_TRUE(holders.AwaitNotice());
  // A wait without limit ends at the child's own limit, killed.
  ForkedChild writer([&](int) {
    for (int i = 0; i < 3; ++i) Tracer::TraceLocation("while held %d", i);
    return 0;
  }, 20);
  EXPECT_EQ(writer.Wait(), 0);
  holders.KillAndWait();
  const std::vector<std::string> bodies = Bodies();
  // The last entry is counted once, so the entries went on into the full file and none was
  // repeated.
  EXPECT_EQ(std::count(bodies.begin(), bodies.end(), "TRACE while held 2"), 1);
  struct stat info {};
  ASSERT_EQ(::stat(path_.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 0u);
  // The file belongs to root, with mode 0600.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // An unchanged size shows that root wrote nothing into the account's file.
  EXPECT_EQ(std::filesystem::file_size(accounts), 11u << 20) << "root wrote into the account's file";
  // The test removes what the account created so that later runs start clean.
  std::filesystem::remove(accounts);
  std::filesystem::remove(accounts + ".lock");
}

TEST_F(TracerTest, SettingsComeFromTheRegistryAndTheEnvironment) {
  RegistryKey key(L"SOFTWARE\\Ambrel plc\\Tessaly Email Filter\\Trace");
  ASSERT_TRUE(key.open(KEY_ALL_ACCESS, true));
  ASSERT_TRUE(key.setDWORDValue(L"TraceLevel", 4));
  // ReloadSettings has to be called for a registry change to take effect. Before it, the level
  // stays where SetUp left it.
  tracer_.ReloadSettings();
  EXPECT_EQ(tracer_.GetLevel(), 4);
  EXPECT_TRUE(tracer_.IsLevelEnabled(4));
  EXPECT_FALSE(tracer_.IsLevelEnabled(5));

  ::setenv("AM_TRACE_LEVEL", "5", 1);
  tracer_.ReloadSettings();
  EXPECT_EQ(tracer_.GetLevel(), 5);
  ::unsetenv("AM_TRACE_LEVEL");

  ASSERT_TRUE(key.deleteValue(L"TraceLevel"));
  tracer_.ReloadSettings();
  // With neither the registry value nor the environment set, the level falls back to 0.
  EXPECT_EQ(tracer_.GetLevel(), 0);
}

}  // namespace
