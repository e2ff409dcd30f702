// amsc: starts, stops and queries a service of the service frame, as packages and administrators use sc.exe.
//   amsc start NAME   starts the program NAME beside amsc, detached, and waits until it runs
//   amsc stop NAME    sends SIGTERM (only to the service itself: the process that holds its lock and runs a
//                     program NAME that only root could have put where it lies, beside amsc or in a build
//                     tree) and waits until the service has ended
//   amsc query NAME   prints whether it runs
// A service runs while it holds its lock (<root>/lock/NAME.lock); <root>/run/NAME.pid names its process.
// Under systemd (PID 1) start and stop go through systemctl instead. Exit code 0 on success, 1 otherwise (2 for
// a wrong command line).
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "family/qel_system/CServicePidFile.h"

namespace {

constexpr auto kStartWait = std::chrono::seconds(30);
constexpr auto kStopWait = std::chrono::seconds(60);
constexpr auto kPoll = std::chrono::milliseconds(50);

bool UnderSystemd() { return access("/run/systemd/system", F_OK) == 0; }

int Systemctl(const char* verb, const std::string& name) {
  const pid_t child = fork();
  if (child < 0) return 1;
  if (child == 0) {
    execlp("systemctl", "systemctl", verb, name.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}

// The pid of the running service, waiting briefly for a just-started one to have written it.
bool RunningPid(const std::string& name, pid_t& pid) {
  for (int i = 0; i < 20; ++i) {
    if (!CServicePidFile::IsRunning(name, pid)) return false;
    if (pid > 0) return true;
    std::this_thread::sleep_for(kPoll);
  }
  return false;
}

std::string ProgramBeside(const std::string& name) {
  std::string self(4096, '\0');
  const ssize_t n = readlink("/proc/self/exe", self.data(), self.size());
  if (n <= 0) return "";
  self.resize(static_cast<size_t>(n));
  return self.substr(0, self.rfind('/') + 1) + name;
}

// Starts program detached from us (its own session, reparented, standard streams on /dev/null).
bool SpawnDetached(const std::string& program) {
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    setsid();
    if (fork() != 0) _exit(0);
    const int null = open("/dev/null", O_RDWR);
    for (int fd = 0; fd < 3; ++fd) dup2(null, fd);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
  }
  return true;
}

int Start(const std::string& name) {
  if (UnderSystemd()) return Systemctl("start", name);
  pid_t pid = 0;
  if (RunningPid(name, pid)) {
    std::fprintf(stderr, "amsc: %s is running already (pid %d)\n", name.c_str(), static_cast<int>(pid));
    return 1;
  }
  const std::string program = ProgramBeside(name);
  if (access(program.c_str(), X_OK) != 0 || !SpawnDetached(program)) {
    std::fprintf(stderr, "amsc: no service program %s\n", program.c_str());
    return 1;
  }
  const auto until = std::chrono::steady_clock::now() + kStartWait;
  while (std::chrono::steady_clock::now() < until) {
    if (RunningPid(name, pid)) {
      std::printf("%s: RUNNING (pid %d)\n", name.c_str(), static_cast<int>(pid));
      return 0;
    }
    std::this_thread::sleep_for(kPoll);
  }
  std::fprintf(stderr, "amsc: %s did not start\n", name.c_str());
  return 1;
}

// The pid file is the service account's to write: its number is signalled only once it is the service. A
// service that has just taken its lock may not have written its number yet, so a mismatch is looked at again.
bool VerifiedPid(const std::string& name, pid_t& pid, std::string& why) {
  for (int i = 0; i < 20; ++i) {
    if (!CServicePidFile::IsRunning(name, pid)) {
      why = "it is not running";
      return false;
    }
    if (CServicePidFile::IsService(name, pid, why)) return true;
    std::this_thread::sleep_for(kPoll);
  }
  return false;
}

int Stop(const std::string& name) {
  if (UnderSystemd()) return Systemctl("stop", name);
  pid_t pid = 0;
  if (!RunningPid(name, pid)) {
    std::fprintf(stderr, "amsc: %s is not running\n", name.c_str());
    return 1;
  }
  std::string why;
  if (!VerifiedPid(name, pid, why)) {
    std::fprintf(stderr, "amsc: %s names pid %d, which is not the service %s: %s; nothing signalled\n",
                 CServicePidFile::PathOf(name).c_str(), static_cast<int>(pid), name.c_str(), why.c_str());
    return 1;
  }
  if (kill(pid, SIGTERM) != 0) {
    std::fprintf(stderr, "amsc: cannot signal %s (pid %d): %s\n", name.c_str(), static_cast<int>(pid),
                 std::strerror(errno));
    return 1;
  }
  const auto until = std::chrono::steady_clock::now() + kStopWait;
  while (std::chrono::steady_clock::now() < until) {
    pid_t still = 0;
    if (!CServicePidFile::IsRunning(name, still)) {
      std::printf("%s: STOPPED\n", name.c_str());
      return 0;
    }
    std::this_thread::sleep_for(kPoll);
  }
  std::fprintf(stderr, "amsc: %s did not stop\n", name.c_str());
  return 1;
}

int Query(const std::string& name) {
  pid_t pid = 0;
  if (RunningPid(name, pid)) {
    std::printf("%s: RUNNING (pid %d)\n", name.c_str(), static_cast<int>(pid));
  } else {
    std::printf("%s: STOPPED\n", name.c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  if (argc != 3 || CServicePidFile::PathOf(argv[2]).empty()) {
    std::fprintf(stderr, "usage: amsc start|stop|query NAME\n");
    return 2;
  }
  const std::string verb = argv[1];
  if (verb == "start") return Start(argv[2]);
  if (verb == "stop") return Stop(argv[2]);
  if (verb == "query") return Query(argv[2]);
  std::fprintf(stderr, "usage: amsc start|stop|query NAME\n");
  return 2;
}
