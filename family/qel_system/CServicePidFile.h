// The running mark of a service: "<root>/run/<service name>.pid" holding the process id, locked (flock) for
// as long as the service runs. The kernel drops the lock when the process ends however it ends, so a reader
// trusts the lock, never the number alone. `amsc` starts, stops and queries services through it.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/win/OwnedFd.h"

class CServicePidFile {
 public:
  // Takes the mark for serviceName; Held() is false when another process holds it or the file cannot be
  // made (Error() says why).
  explicit CServicePidFile(const std::string& serviceName);
  bool Held() const { return m_fd.Valid(); }
  const std::string& Error() const { return m_error; }

  // The file of a service name; empty for a name that could leave the run folder.
  static std::string PathOf(const std::string& serviceName);
  // True with the process id when a process holds the mark of serviceName.
  static bool IsRunning(const std::string& serviceName, pid_t& pid);

 private:
  amwin::kobj::OwnedFd m_fd;
  std::string m_error;
};
