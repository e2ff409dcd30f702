// The lock and pid file of a running service.
#include "family/qel_system/CServicePidFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "family/qel_system/CTrustedFolder.h"
#include "platform/win/FoldersAbove.h"
#include "platform/win/InstallRoot.h"

namespace {

constexpr const char* kLockFolder = "lock";

bool UsableName(const std::string& serviceName) {
  return !serviceName.empty() && serviceName[0] != '.' && serviceName.find('/') == std::string::npos;
}

// Root trusts the lock folder only while nobody else may change it.
bool RootsAlone(int fd) {
  struct stat info {};
  return fstat(fd, &info) == 0 && info.st_uid == 0 && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

// The "uid" fields of /proc/<pid>/status: real first.
bool RealUidOf(pid_t pid, uid_t& uid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Uid:", 0) == 0) {
      std::istringstream fields(line.substr(4));
      unsigned long value = 0;
      if (!(fields >> value)) return false;
      uid = static_cast<uid_t>(value);
      return true;
    }
  }
  return false;
}

// Root's or the caller's, and nobody else may write it: the service account cannot have made or changed it.
bool OnlyTrustedMayWrite(const struct stat& info) {
  return (info.st_uid == 0 || info.st_uid == geteuid()) && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Every folder above the absolute `path` is trusted, or others may write it only where the sticky bit keeps a
// trusted owner's entries.
bool FoldersAboveTrusted(std::string path) {
  do {
    const size_t slash = path.rfind('/');
    path = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    const bool sticky = (info.st_mode & S_ISVTX) != 0 && (info.st_uid == 0 || info.st_uid == geteuid());
    if (!OnlyTrustedMayWrite(info) && !sticky) return false;
  } while (path != "/");
  return true;
}

// The program `pid` runs carries the service's name, and only root (or the caller) could have put it there: the
// running file itself and every folder above the name it was started by.
bool RunsServiceProgram(const std::string& serviceName, pid_t pid, std::string& why) {
  const std::string exe = "/proc/" + std::to_string(pid) + "/exe";
  struct stat running {};
  std::string path(4096, '\0');
  const ssize_t n = readlink(exe.c_str(), path.data(), path.size());
  if (n <= 0 || stat(exe.c_str(), &running) != 0) {
    why = Errno("its program cannot be seen");
    return false;
  }
  path.resize(static_cast<size_t>(n));
  // A program replaced since the start (a new build) keeps running from its old file.
  const std::string deleted = " (deleted)";
  if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0) {
    path.resize(path.size() - deleted.size());
  }
  if (path.substr(path.rfind('/') + 1) != serviceName) {
    why = "it runs " + path + ", not a program " + serviceName;
    return false;
  }
  if (!S_ISREG(running.st_mode) || !OnlyTrustedMayWrite(running) || !FoldersAboveTrusted(path)) {
    why = "it runs " + path + ", which a user other than root may have changed or put there";
    return false;
  }
  return true;
}

}  // namespace

CServicePidFile::CServicePidFile(const std::string& serviceName, gid_t group) {
  if (!UsableName(serviceName)) {
    m_error = "unusable service name '" + serviceName + "'";
    return;
  }
  if (!TakeLock(serviceName, group)) return;
  if (!WritePid(serviceName)) m_lock.Reset();
}

bool CServicePidFile::TakeLock(const std::string& serviceName, gid_t group) {
  const bool isRoot = geteuid() == 0;
  const std::string root = amwin::InstallRoot();
  if (root[0] != '/') {
    m_error = "the installation root \"" + root + "\" is not an absolute path: give AM_ROOT as one";
    return false;
  }
  // Made by root (or by whoever owns the installation root); a service started as its account finds it.
  const std::string folderPath = amwin::RootFolder(kLockFolder);
  const CTrustedFolder trusted(root);
  if (!trusted.Valid()) {
    m_error = Errno("the installation root " + root);
    return false;
  }
  // Root names the root by its path from here on: a folder above it that another user may change (or a link
  // there) would lead the start into any folder of root's, to regroup and open it to the account.
  struct stat self {};
  if (isRoot && (lstat(root.c_str(), &self) != 0 || !S_ISDIR(self.st_mode) || !amwin::OnlyRootMayChangeAbove(root))) {
    m_error = "the installation root " + root + " is a link, or a folder above it is not root's alone; a start by "
              "root does not trust it";
    return false;
  }
  amwin::kobj::OwnedFd folder = trusted.OpenFolder({kLockFolder});
  const std::string madeBy = isRoot ? "" : " (a start by root, or ./run.sh, makes it)";
  if (!folder.Valid()) {
    m_error = Errno(folderPath) + madeBy;
    return false;
  }
  if (isRoot && !RootsAlone(folder.Get())) {
    m_error = folderPath + " is not root's alone; a start by root does not trust it";
    return false;
  }
  // The service's group may open the lock to hold it, nobody else may.
  if (isRoot && group != static_cast<gid_t>(-1)) (void)fchown(folder.Get(), 0, group);
  const std::string name = serviceName + ".lock";
  const std::string path = folderPath + "/" + name;
  amwin::kobj::OwnedFd fd(openat(folder.Get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.Valid() && errno == ENOENT) {
    fd.Reset(openat(folder.Get(), name.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0640));
    if (fd.Valid() && isRoot && group != static_cast<gid_t>(-1)) (void)fchown(fd.Get(), 0, group);
    if (!fd.Valid() && errno == EEXIST) fd.Reset(openat(folder.Get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  }
  struct stat info {};
  if (!fd.Valid() || fstat(fd.Get(), &info) != 0) {
    m_error = Errno(path) + madeBy;
    return false;
  }
  if (!S_ISREG(info.st_mode) || (isRoot && !RootsAlone(fd.Get()))) {
    m_error = path + " is not a file of root's alone; a start by root does not trust it";
    return false;
  }
  if (flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
    m_error = errno == EWOULDBLOCK ? "the service " + serviceName + " is running already" : Errno(path);
    return false;
  }
  m_lock = std::move(fd);
  return true;
}

bool CServicePidFile::WritePid(const std::string& serviceName) {
  const std::string path = PathOf(serviceName);
  amwin::kobj::OwnedFd fd(amwin::OpenUnfollowed(path, O_RDWR | O_CREAT, 0644));
  // Run by root, in a run folder the service account owns: what the account put in place of the file (a link,
  // a FIFO) goes, and a new file is made.
  for (int attempt = 0; !fd.Valid() && amwin::IsRefusedEntry(errno) && attempt < 3; ++attempt) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) break;
    fd = amwin::kobj::OwnedFd(amwin::OpenUnfollowed(path, O_RDWR | O_CREAT, 0644));
  }
  const std::string text = std::to_string(getpid()) + "\n";
  if (!fd.Valid() || ftruncate(fd.Get(), 0) != 0 ||
      pwrite(fd.Get(), text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
    m_error = Errno(path);
    return false;
  }
  m_pid = std::move(fd);
  return true;
}

std::string CServicePidFile::PathOf(const std::string& serviceName) {
  if (!UsableName(serviceName)) return "";
  return amwin::RootFolder("run") + "/" + serviceName + ".pid";
}

std::string CServicePidFile::LockPathOf(const std::string& serviceName) {
  if (!UsableName(serviceName)) return "";
  return amwin::InstallRoot() + "/" + kLockFolder + "/" + serviceName + ".lock";
}

bool CServicePidFile::IsRunning(const std::string& serviceName, pid_t& pid) {
  pid = 0;
  const std::string lockPath = LockPathOf(serviceName);
  if (lockPath.empty()) return false;
  amwin::kobj::OwnedFd lock(open(lockPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!lock.Valid()) return false;
  if (flock(lock.Get(), LOCK_SH | LOCK_NB) == 0) return false;  // nobody holds it
  if (errno != EWOULDBLOCK) return false;
  amwin::kobj::OwnedFd fd(open(PathOf(serviceName).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  char buf[32] = {};
  const ssize_t n = fd.Valid() ? pread(fd.Get(), buf, sizeof buf - 1, 0) : 0;
  pid = n > 0 ? static_cast<pid_t>(std::atol(buf)) : 0;
  return true;
}

pid_t CServicePidFile::LockHolder(const std::string& serviceName) {
  struct stat lock {};
  const std::string path = LockPathOf(serviceName);
  if (path.empty() || lstat(path.c_str(), &lock) != 0) return 0;
  char device[64];
  std::snprintf(device, sizeof device, "%02x:%02x:%lu", major(lock.st_dev), minor(lock.st_dev),
                static_cast<unsigned long>(lock.st_ino));
  // "1: FLOCK  ADVISORY  WRITE 1234 fe:00:5678 0 EOF"; a waiter's line starts "1: -> FLOCK".
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream fields(line);
    std::string number, kind, mode, access, file;
    long pid = 0;
    if (fields >> number >> kind >> mode >> access >> pid >> file && kind == "FLOCK" && access == "WRITE" &&
        file == device) {
      return static_cast<pid_t>(pid);
    }
  }
  return 0;
}

bool CServicePidFile::IsService(const std::string& serviceName, pid_t pid, std::string& why) {
  if (pid <= 0) {
    why = "no process id";
    return false;
  }
  const pid_t holder = LockHolder(serviceName);
  if (holder != pid) {
    why = "it does not hold the service's lock" +
          (holder > 0 ? " (pid " + std::to_string(holder) + " does)" : std::string());
    return false;
  }
  if (!RunsServiceProgram(serviceName, pid, why)) return false;
  uid_t uid = 0;
  struct stat run {};
  if (!RealUidOf(pid, uid) || stat(amwin::RootFolder("run").c_str(), &run) != 0 || (uid != 0 && uid != run.st_uid)) {
    why = "it runs as neither root nor the service account";
    return false;
  }
  return true;
}
