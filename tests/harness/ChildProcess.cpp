// Programs started by tests, watched and stopped by PID.
#include "tests/harness/ChildProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <stdexcept>
#include <thread>

#include "tests/harness/TempFolder.h"

extern char** environ;

namespace harness {

namespace {

std::vector<std::string> MergedEnvironment(const std::vector<std::string>& extra) {
  std::vector<std::string> merged;
  for (char** p = environ; *p != nullptr; ++p) {
    std::string entry(*p);
    std::string name = entry.substr(0, entry.find('='));
    bool bReplaced = false;
    for (const std::string& e : extra) {
      bReplaced = bReplaced || e.substr(0, e.find('=')) == name;
    }
    if (!bReplaced) {
      merged.push_back(entry);
    }
  }
  merged.insert(merged.end(), extra.begin(), extra.end());
  return merged;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) {
    pointers.push_back(s.data());
  }
  pointers.push_back(nullptr);
  return pointers;
}

int StatusToCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

// The watchdog's side: the process groups it was told of ("+pid" started, "-pid" stopped, one a line), ended
// (SIGTERM, a second's grace, SIGKILL) once the other end (the test) is gone, however it ended. Runs in the
// forked child: no allocation, only async-signal-safe calls.
[[noreturn]] void RunWatchdog(int readEnd) {
  constexpr int kMaxGroups = 512;
  pid_t groups[kMaxGroups];
  int count = 0;
  char line[32];
  int length = 0;
  char buffer[256];
  for (;;) {
    const ssize_t got = ::read(readEnd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    for (ssize_t i = 0; i < got; ++i) {
      if (buffer[i] != '\n') {
        if (length < static_cast<int>(sizeof line)) line[length++] = buffer[i];
        continue;
      }
      pid_t pid = 0;
      for (int k = 1; k < length && line[k] >= '0' && line[k] <= '9'; ++k) pid = pid * 10 + (line[k] - '0');
      if (length > 1 && line[0] == '+' && pid > 0 && count < kMaxGroups) groups[count++] = pid;
      if (length > 1 && line[0] == '-') {
        for (int k = 0; k < count; ++k) {
          if (groups[k] == pid) groups[k--] = groups[--count];
        }
      }
      length = 0;
    }
  }
  for (int k = 0; k < count; ++k) ::kill(-groups[k], SIGTERM);
  if (count > 0) {
    const timespec grace{1, 0};
    ::nanosleep(&grace, nullptr);
  }
  for (int k = 0; k < count; ++k) ::kill(-groups[k], SIGKILL);
  ::_exit(0);
}

// One watchdog per test process, started with its first program: it ends the programs' process groups when the
// test ends without stopping them (killed by a time limit, aborted by a sanitizer, a crash). It lives in a session
// of its own so that a signal to the test's group does not reach it, and only the test holds the other end of its
// socket (close-on-exec, so no program started keeps it open).
class GroupWatchdog {
 public:
  // The watchdog of the calling process: a process forked from a test gets one of its own (the one it inherited
  // watches its parent).
  static GroupWatchdog& Instance() {
    static GroupWatchdog watchdog;
    std::lock_guard<std::mutex> lock(watchdog.m_mutex);
    if (watchdog.m_owner != ::getpid()) watchdog.Launch();
    return watchdog;
  }
  void Watch(pid_t group) { Tell('+', group); }
  void Forget(pid_t group) { Tell('-', group); }

 private:
  GroupWatchdog() = default;
  void Launch() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_owner = ::getpid();
    int ends[2];  // a socket pair rather than a pipe: a write to a watchdog gone raises no SIGPIPE
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::setsid();
      const int nullFd = ::open("/dev/null", O_RDWR);
      if (nullFd >= 0) {
        ::dup2(nullFd, 0);
        ::dup2(nullFd, 1);
        ::dup2(nullFd, 2);
      }
      if (ends[0] != 3) ::dup2(ends[0], 3);  // the write end goes with it when it was 3, else with the rest
      ::close_range(4, ~0U, 0);
      RunWatchdog(3);
    }
    ::close(ends[0]);
    if (pid < 0) {
      ::close(ends[1]);
      return;
    }
    m_fd = ends[1];
  }
  void Tell(char sign, pid_t group) {
    if (m_fd < 0 || group <= 0) return;
    char line[24];
    const int length = std::snprintf(line, sizeof line, "%c%d\n", sign, static_cast<int>(group));
    std::lock_guard<std::mutex> lock(m_mutex);
    for (int written = 0; written < length;) {
      const ssize_t n = ::send(m_fd, line + written, static_cast<size_t>(length - written), MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      written += static_cast<int>(n);
    }
  }

  int m_fd = -1;
  pid_t m_owner = -1;
  std::mutex m_mutex;
};

}  // namespace

ChildProcess::~ChildProcess() {
  if (m_pid > 0) {
    Stop(SIGTERM, std::chrono::seconds(30));
  }
}

void ChildProcess::Start(const SpawnOptions& options) {
  if (options.argv.empty()) {
    throw std::runtime_error("no program to start");
  }
  if (::access(options.argv[0].c_str(), X_OK) != 0) {
    throw std::runtime_error(options.argv[0] + " is not installed");
  }
  // Everything the child needs is built before fork: after it only async-signal-safe calls are made.
  std::vector<std::string> args = options.argv;
  std::vector<std::string> env = MergedEnvironment(options.env);
  std::vector<char*> argp = Pointers(args);
  std::vector<char*> envp = Pointers(env);
  std::string output = options.outputFile.empty() ? "/dev/null" : options.outputFile;
  int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) {
    throw std::runtime_error("cannot open " + output + ": " + std::strerror(errno));
  }
  if (options.uid != static_cast<uid_t>(-1) && ::fchown(fd, options.uid, options.gid) != 0) {
    ::close(fd);
    throw std::runtime_error("cannot hand " + output + " over: " + std::strerror(errno));
  }
  GroupWatchdog& watchdog = GroupWatchdog::Instance();
  pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fd);
    throw std::runtime_error(std::string("fork failed: ") + std::strerror(errno));
  }
  if (pid == 0) {
    ::setpgid(0, 0);
    int nullIn = ::open("/dev/null", O_RDONLY);
    if (nullIn < 0 || ::dup2(nullIn, 0) < 0 || ::dup2(fd, 1) < 0 || ::dup2(fd, 2) < 0) {
      ::_exit(126);
    }
    if (options.uid != static_cast<uid_t>(-1) &&
        (::setgroups(0, nullptr) != 0 || ::setgid(options.gid) != 0 || ::setuid(options.uid) != 0)) {
      ::_exit(126);
    }
    ::execve(argp[0], argp.data(), envp.data());
    ::_exit(127);
  }
  ::close(fd);
  // Also here: a stop right after the start must find the group, whichever of the two runs first.
  ::setpgid(pid, pid);
  watchdog.Watch(pid);
  m_pid = pid;
  m_bEnded = false;
  m_bGroupEnded = false;
}

bool ChildProcess::IsRunning() {
  int code = 0;
  return m_pid > 0 && !Wait(std::chrono::milliseconds(0), code);
}

bool ChildProcess::Wait(std::chrono::milliseconds timeout, int& exitCode) {
  if (m_pid <= 0) {
    return false;
  }
  auto deadline = std::chrono::steady_clock::now() + timeout;
  // Bounded in time by the deadline and in count by the step.
  for (long i = 0; !m_bEnded && i <= timeout.count() / 5 + 1; ++i) {
    int status = 0;
    pid_t got = ::waitpid(m_pid, &status, WNOHANG);
    if (got == m_pid) {
      m_bEnded = true;
      m_exitCode = StatusToCode(status);
      break;
    }
    // Not our child any more (reaped elsewhere): ended once no process has its number.
    if (got < 0 && errno == ECHILD && ::kill(m_pid, 0) != 0 && errno == ESRCH) {
      m_bEnded = true;
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  exitCode = m_exitCode;
  return m_bEnded;
}

void ChildProcess::Stop(int signal, std::chrono::milliseconds grace) {
  if (m_pid <= 0 || m_bGroupEnded) {
    return;
  }
  if (!m_bEnded) {
    ::kill(m_pid, signal);  // the program itself: a server shuts down what it started its own way
    int code = 0;
    if (!Wait(grace, code)) {
      ::kill(-m_pid, SIGKILL);
      ::kill(m_pid, SIGKILL);
      Wait(std::chrono::seconds(10), code);
    }
  }
  // Whatever the program left running in its group (also when it had ended by itself) ends with it.
  ::kill(-m_pid, SIGKILL);
  m_bGroupEnded = true;
  GroupWatchdog::Instance().Forget(m_pid);
}

int RunProgram(SpawnOptions options, std::string& output, std::chrono::milliseconds timeout) {
  TempFolder folder("harness-run-");
  options.outputFile = folder.Path() + "/output";
  ChildProcess child;
  child.Start(options);
  int code = 0;
  if (!child.Wait(timeout, code)) {
    child.Stop(SIGKILL, std::chrono::seconds(5));
    output = ReadTextFile(options.outputFile);
    throw std::runtime_error(options.argv[0] + " did not finish in time: " + output);
  }
  output = ReadTextFile(options.outputFile);
  return code;
}

namespace {

// Test ports come from below the kernel's ephemeral range (32768 up), so no outgoing connection takes one
// between the pick and the server's bind, and each is held by a lock on its file in kPortLocks for the life of
// the process that picked it, so tests running side by side never get the same port.
constexpr int kFirstTestPort = 20000;
constexpr int kTestPorts = 12000;
constexpr const char* kPortLocks = "/tmp/am-test-ports";

bool Bindable(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return bound;
}

}  // namespace

int FreeLoopbackPort() {
  static std::mutex mutex;
  static unsigned next = static_cast<unsigned>(::getpid()) * 7919u;
  std::lock_guard<std::mutex> lock(mutex);
  ::mkdir(kPortLocks, 01777);
  for (int tries = 0; tries < kTestPorts; ++tries) {
    const int port = kFirstTestPort + static_cast<int>(next++ % kTestPorts);
    const std::string path = std::string(kPortLocks) + "/" + std::to_string(port);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !Bindable(port)) {
      ::close(fd);
      continue;
    }
    return port;  // fd stays open: the reservation lasts as long as this process
  }
  throw std::runtime_error("cannot find a free test port on 127.0.0.1");
}

}  // namespace harness
