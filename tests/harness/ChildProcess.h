// A program started by a test (a server or a tool), watched and stopped by its PID. Each program runs in a
// process group of its own, and stopping it ends the whole group, so what it started goes with it. A watchdog
// process ends the groups that are still running when the test process ends without stopping them (killed by a
// time limit, aborted, crashed).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace harness {

struct SpawnOptions {
  std::vector<std::string> argv;  // argv[0] is the program's path
  std::vector<std::string> env;   // NAME=value, added to (or replacing in) this process's environment
  std::string outputFile;         // stdout and stderr are appended here; /dev/null when empty
  uid_t uid = static_cast<uid_t>(-1);  // run as this user (and gid) when set; needs root
  gid_t gid = static_cast<gid_t>(-1);
};

class ChildProcess {
 public:
  ChildProcess() = default;
  // Stops the program (and its group) when it still runs.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Throws std::runtime_error when the program cannot be started.
  void Start(const SpawnOptions& options);
  pid_t Pid() const { return m_pid; }
  bool IsRunning();
  // Waits at most timeout for the program to end; true with its exit status (128 + signal when killed).
  bool Wait(std::chrono::milliseconds timeout, int& exitCode);
  // Sends signal to the program, waits at most grace, then kills its group; the program and everything left in
  // its group have ended afterwards (also when the program had ended by itself). A Start afterwards starts anew.
  void Stop(int signal, std::chrono::milliseconds grace);

 private:
  pid_t m_pid = -1;
  bool m_bEnded = false;
  bool m_bGroupEnded = false;  // Stop has ended the group: nothing more to end
  int m_exitCode = -1;
};

// Runs a tool to its end (killed after timeout) and returns its exit status; its output lands in output.
int RunProgram(SpawnOptions options, std::string& output, std::chrono::milliseconds timeout);

// A TCP port on 127.0.0.1 that nothing listened on a moment ago, kept for this process until it ends (no other
// test running at the same time gets it).
int FreeLoopbackPort();

}  // namespace harness
