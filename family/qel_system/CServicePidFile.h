// The running mark of a service. Single instance holds on a lock file root owns, "<root>/lock/<name>.lock",
// flocked for as long as the service runs (opened read-only: the service account may hold it, never replace or
// re-link it); the kernel drops the lock when the process ends however it ends. "<root>/run/<name>.pid" holds the
// process id for amsc and people, and is only information: the account can write it, so a reader checks the
// number against the lock's holder and the program before it acts on it.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/win/OwnedFd.h"

class CServicePidFile {
 public:
  // Takes the mark for serviceName; Held() is false when another process holds it or the files cannot be made
  // (Error() says why). Run by root, the lock folder and file are made root's, readable by `group`.
  explicit CServicePidFile(const std::string& serviceName, gid_t group = static_cast<gid_t>(-1));
  bool Held() const { return m_lock.Valid(); }
  const std::string& Error() const { return m_error; }

  // The pid file of a service name; empty for a name that could leave the run folder.
  static std::string PathOf(const std::string& serviceName);
  // The lock file of a service name; empty as PathOf.
  static std::string LockPathOf(const std::string& serviceName);
  // True when a process holds the lock of serviceName, with the number its pid file names (0 while unwritten).
  static bool IsRunning(const std::string& serviceName, pid_t& pid);
  // The process that holds the lock of serviceName (from /proc/locks); 0 when none.
  static pid_t LockHolder(const std::string& serviceName);
  // Whether `pid` is the running service: it holds the lock, runs as root or as the owner of the run folder (the
  // service account), and runs a program of the service's name that only root (or the caller) could have put
  // where it lies, wherever that is: the installation's programs or a build tree. False with the reason otherwise.
  static bool IsService(const std::string& serviceName, pid_t pid, std::string& why);

 private:
  bool TakeLock(const std::string& serviceName, gid_t group);
  bool WritePid(const std::string& serviceName);

  amwin::kobj::OwnedFd m_lock;
  amwin::kobj::OwnedFd m_pid;
  std::string m_error;
};
