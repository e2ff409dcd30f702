// The locked pid file of a running service.
#include "family/qel_system/CServicePidFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/win/InstallRoot.h"

CServicePidFile::CServicePidFile(const std::string& serviceName) {
  const std::string path = PathOf(serviceName);
  if (path.empty()) {
    m_error = "unusable service name '" + serviceName + "'";
    return;
  }
  amwin::kobj::OwnedFd fd(amwin::OpenUnfollowed(path, O_RDWR | O_CREAT, 0644));
  // Run by root, in a run folder the service account owns: what the account put in place of the mark (a link,
  // a FIFO) goes, and a new mark is made; a running copy's mark is always a plain file and stays.
  for (int attempt = 0; !fd.Valid() && amwin::IsRefusedEntry(errno) && attempt < 3; ++attempt) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) break;
    fd = amwin::kobj::OwnedFd(amwin::OpenUnfollowed(path, O_RDWR | O_CREAT, 0644));
  }
  if (!fd.Valid()) {
    m_error = path + ": " + std::strerror(errno);
    return;
  }
  if (flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
    m_error = errno == EWOULDBLOCK ? "the service " + serviceName + " is running already" : path + ": " + std::strerror(errno);
    return;
  }
  const std::string text = std::to_string(getpid()) + "\n";
  if (ftruncate(fd.Get(), 0) != 0 || pwrite(fd.Get(), text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
    m_error = path + ": " + std::strerror(errno);
    return;
  }
  m_fd = std::move(fd);
}

std::string CServicePidFile::PathOf(const std::string& serviceName) {
  if (serviceName.empty() || serviceName[0] == '.' || serviceName.find('/') != std::string::npos) return "";
  return amwin::RootFolder("run") + "/" + serviceName + ".pid";
}

bool CServicePidFile::IsRunning(const std::string& serviceName, pid_t& pid) {
  const std::string path = PathOf(serviceName);
  if (path.empty()) return false;
  amwin::kobj::OwnedFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.Valid()) return false;
  if (flock(fd.Get(), LOCK_SH | LOCK_NB) == 0) return false;  // nobody holds it
  if (errno != EWOULDBLOCK) return false;
  char buf[32] = {};
  const ssize_t n = pread(fd.Get(), buf, sizeof buf - 1, 0);
  pid = n > 0 ? static_cast<pid_t>(std::atol(buf)) : 0;
  return true;
}
