// Performance counters: a running writer process publishes them and pmread reads them while it runs; the
// block's header protects readers from foreign, older and cut-short files and from a writer's restart.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "family/kyrperfmon/CPerfCounterBlock.h"
#include "platform/win/InstallRoot.h"
#include "platform/win/Utf8.h"
#include "platform/win/WinError.h"
#include "platform/win/tests/ForkedChild.h"
#include "tests/harness/TheAccount.h"

extern char** environ;

namespace {

constexpr int kWaitMs = 10000;  // generous bound for anything a child process is expected to do

struct Pipe {
  int fds[2] = {-1, -1};
  Pipe() {
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  }
  ~Pipe() {
    CloseRead();
    CloseWrite();
  }
  void CloseRead() {
    if (fds[0] >= 0) ::close(fds[0]);
    fds[0] = -1;
  }
  void CloseWrite() {
    if (fds[1] >= 0) ::close(fds[1]);
    fds[1] = -1;
  }
};

pid_t Spawn(std::vector<std::string> args, int in, int out) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (in >= 0) posix_spawn_file_actions_adddup2(&actions, in, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out, STDERR_FILENO);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + args[0]);
  return pid;
}

// Reads one line from fd, waiting at most the bound; empty when none came.
std::string ReadLine(int fd) {
  std::string line;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char c;
    if (::read(fd, &c, 1) != 1) break;
    if (c == '\n') return line;
    line += c;
  }
  return std::string();
}

// The exit code, or -1 (after killing it) when the process did not exit within the bound.
int WaitExit(pid_t pid) {
  for (int i = 0; i < kWaitMs / 10; ++i) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return -1;
}

struct RunResult {
  int exitCode;
  std::string output;
};

RunResult RunPmread(std::vector<std::string> args) {
  args.insert(args.begin(), AM_PMREAD_PATH);
  Pipe out;
  pid_t pid = Spawn(args, -1, out.fds[1]);
  out.CloseWrite();
  std::string text;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{out.fds[0], POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buffer[4096];
    ssize_t n = ::read(out.fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  return {WaitExit(pid), text};
}

// "index value" lines of pmread's output; '#' lines are skipped.
std::map<int, int> ParseCounters(const std::string& output) {
  std::map<int, int> counters;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    int index = 0, value = 0;
    if (std::sscanf(line.c_str(), "%d %d", &index, &value) == 2) counters[index] = value;
  }
  return counters;
}

TEST(PerfCounters, PmreadReadsTheCountersOfARunningWriter) {
  std::string name = "perftest" + std::to_string(::getpid());
  Pipe toWriter, fromWriter;
  pid_t writer = Spawn({AM_PERFWRITER_PATH, name}, toWriter.fds[0], fromWriter.fds[1]);
  toWriter.CloseRead();
  fromWriter.CloseWrite();
  ASSERT_EQ("ready", ReadLine(fromWriter.fds[0]));

  RunResult first = RunPmread({"--name", name});
  ASSERT_EQ(0, first.exitCode) << first.output;
  std::map<int, int> counters = ParseCounters(first.output);
  EXPECT_EQ(static_cast<size_t>(CPerfCounterBlock::kCounterCount), counters.size());
  EXPECT_EQ(1234, counters[12]);
  EXPECT_EQ(0, counters[16]);
  EXPECT_NE(std::string::npos, first.output.find("pid " + std::to_string(writer)));

  // Changes made by the running writer show at once, through set and through the counter's memory.
  for (const char* command : {"add 16 5\n", "add 16 -2\n", "set 20 -7\n"}) {
    ASSERT_EQ(static_cast<ssize_t>(std::strlen(command)), ::write(toWriter.fds[1], command, std::strlen(command)));
    ASSERT_EQ("ok", ReadLine(fromWriter.fds[0])) << command;
  }
  std::string bad = "add 64 1\n";
  ASSERT_EQ(static_cast<ssize_t>(bad.size()), ::write(toWriter.fds[1], bad.data(), bad.size()));
  EXPECT_EQ("error", ReadLine(fromWriter.fds[0])) << "index 64 is beyond the block";

  RunResult second = RunPmread({"--name", name, "--watch", "2"});
  ASSERT_EQ(0, second.exitCode) << second.output;
  counters = ParseCounters(second.output);
  EXPECT_EQ(3, counters[16]);
  EXPECT_EQ(-7, counters[20]);
  EXPECT_EQ(1234, counters[12]);
  size_t samples = 0;
  for (size_t at = second.output.find("# "); at != std::string::npos; at = second.output.find("# ", at + 1)) ++samples;
  EXPECT_EQ(2u, samples);

  toWriter.CloseWrite();
  EXPECT_EQ(0, WaitExit(writer));
}

TEST(PerfCounters, PmreadRefusesWhatIsNotACounterBlockOfThisVersion) {
  std::string folder = amwin::RootFolder("run");
  std::string garbage = folder + "/garbage.perf";
  std::ofstream(garbage) << "this is not a counter block at all, but it is long enough to hold a header";
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* text;
  } cases[] = {
      {{"--name", "nosuchservice"}, 1, "cannot open"},
      {{"--file", garbage}, 1, "is not a counter block of version 1"},
      {{"--watch", "0"}, 2, "usage"},
      {{"--watch", "3x"}, 2, "usage"},
      {{"--name"}, 2, "usage"},
      {{"--what"}, 2, "usage"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    RunResult result = RunPmread(c.args);
    EXPECT_EQ(c.exitCode, result.exitCode);
    EXPECT_NE(std::string::npos, result.output.find(c.text)) << result.output;
  }
}

// The run folder is the service account's: root's pmread neither waits on what the account put at a block's
// name nor reads through it.
TEST(PerfCounters, PmreadRunByRootWaitsOnNothingTheAccountPutAtTheName) {
  ASSERT_EQ(::geteuid(), 0u) << "only root's reads are guarded; run the tests as root";
  const std::string fifo = amwin::RootFolder("run") + "/planted-fifo.perf";
  ::unlink(fifo.c_str());
  ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0666));
  RunResult result = RunPmread({"--name", "planted-fifo"});
  EXPECT_EQ(1, result.exitCode) << "waited on a FIFO: " << result.output;
  EXPECT_NE(std::string::npos, result.output.find("cannot open")) << result.output;
  ::unlink(fifo.c_str());
}

// The block lives in the account's run folder, where the account may cut it short at any moment: root's pmread
// reads a copy, so it prints a whole block or refuses a short one, and never dies of a fault on a mapping.
TEST(PerfCounters, PmreadRunByRootSurvivesTheAccountCuttingTheBlockShort) {
  bool found = false;
  const harness::TheAccount account = harness::TheAccount::Find(found);
  ASSERT_TRUE(found && ::geteuid() == 0) << harness::kNeedsTheAccount;
  const std::string folder = amwin::InstallRoot() + "/accounts-run";
  ::mkdir(folder.c_str(), 0750);
  ASSERT_EQ(0, ::chown(folder.c_str(), account.uid, account.gid));
  const std::string path = folder + "/cut.perf";

  // The account publishes a block with counter i at 3*i, then writes it whole and cuts it to nothing in a loop.
  ForkedChild cutter([&](int notify) {
    if (!account.Become()) return 1;
    std::string whole;
    {
      CPerfCounterBlock writer;
      if (!writer.Create(path)) return 2;
      for (DWORD i = 0; i < CPerfCounterBlock::kCounterCount; ++i) *writer.GetCounter(i) = static_cast<LONG>(3 * i);
    }
    std::ifstream in(path, std::ios::binary);
    whole.assign(std::istreambuf_iterator<char>(in), {});
    const int fd = ::open(path.c_str(), O_RDWR);
    if (fd < 0) return 3;
    ForkedChild::Notify(notify);
    for (;;) {
      if (::pwrite(fd, whole.data(), whole.size(), 0) != static_cast<ssize_t>(whole.size())) return 4;
      if (::ftruncate(fd, 0) != 0) return 5;
    }
  }, 120);
  ASSERT_TRUE(cutter.AwaitNotice());

  // Bounded in runs and in time; a mapping reader faulted in about one run of twenty-five.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
  int whole = 0, refused = 0;
  for (int run = 0; run < 150 && std::chrono::steady_clock::now() < deadline; ++run) {
    const RunResult result = RunPmread({"--file", path});
    ASSERT_TRUE(result.exitCode == 0 || result.exitCode == 1) << "run " << run << " died or hung: " << result.output;
    if (result.exitCode == 1) {
      EXPECT_NE(std::string::npos, result.output.find("is not a counter block")) << result.output;
      ++refused;
      continue;
    }
    const std::map<int, int> counters = ParseCounters(result.output);
    ASSERT_EQ(static_cast<size_t>(CPerfCounterBlock::kCounterCount), counters.size()) << result.output;
    for (const auto& [index, value] : counters) ASSERT_EQ(3 * index, value) << result.output;
    ++whole;
  }
  EXPECT_GT(whole + refused, 20);
  cutter.KillAndWait();
}

// Block files in the test's own run folder.
class BlockFile : public ::testing::Test {
 protected:
  std::string Path(const char* name) { return amwin::RootFolder("run") + "/" + name; }
};

TEST_F(BlockFile, ReaderValidatesTheHeader) {
  struct Case {
    const char* name;
    size_t offset;  // byte to overwrite, or the length to cut the file to when cut is set
    char value;
    bool cut;
  } cases[] = {
      {"magic", 0, 'X', false},
      {"version", 8, 2, false},
      {"header size", 12, 31, false},
      {"counter count", 16, 63, false},
      {"cut after the header", 32, 0, true},
      {"cut inside the counters", 32 + 4 * 63, 0, true},
      {"empty", 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = Path("spoilt.perf");
    {
      CPerfCounterBlock writer;
      ASSERT_TRUE(writer.Create(path));
    }
    if (c.cut) {
      ASSERT_EQ(0, ::truncate(path.c_str(), static_cast<off_t>(c.offset)));
    } else {
      std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
      file.seekp(static_cast<std::streamoff>(c.offset));
      file.put(c.value);
    }
    CPerfCounterBlock reader;
    EXPECT_FALSE(reader.OpenForRead(path));
    EXPECT_EQ(ERROR_BAD_FORMAT, GetLastError());
    EXPECT_EQ(0, reader.ReadCounter(0));
  }
}

TEST_F(BlockFile, ARestartedWriterNeverDisturbsAReaderOfTheOldBlock) {
  std::string path = Path("restart.perf");
  CPerfCounterBlock oldWriter;
  ASSERT_TRUE(oldWriter.Create(path));
  *oldWriter.GetCounter(5) = 7;
  CPerfCounterBlock oldReader;
  ASSERT_TRUE(oldReader.OpenForRead(path));
  EXPECT_EQ(nullptr, oldReader.GetCounter(5)) << "a reader cannot change counters";
  EXPECT_EQ(nullptr, oldWriter.GetCounter(CPerfCounterBlock::kCounterCount));

  CPerfCounterBlock newWriter;
  ASSERT_TRUE(newWriter.Create(path));
  *newWriter.GetCounter(5) = 9;
  EXPECT_EQ(7, oldReader.ReadCounter(5)) << "the old block stays whole for its reader";
  CPerfCounterBlock newReader;
  ASSERT_TRUE(newReader.OpenForRead(path));
  EXPECT_EQ(9, newReader.ReadCounter(5));
  EXPECT_EQ(static_cast<DWORD>(::getpid()), newReader.GetWriterPid());
  EXPECT_FALSE(std::ifstream(path + ".new." + std::to_string(::getpid())).good()) << "no temporary file is left";
}

}  // namespace
