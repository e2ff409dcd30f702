// The folder of named objects; see ObjectFolder.h.
#include "platform/win/ObjectFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/win/InstallRoot.h"
#include "platform/win/OwnedFd.h"

namespace amwin {

namespace {

constexpr mode_t kRootObjectMode = 0600;
constexpr int kMakeAttempts = 100;

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// A real folder of root's that nobody else may change: no other account can put a name in it.
bool RootsAlone(const std::string& folder) {
  struct stat info {};
  return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == 0 &&
         (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Root's own file, which no other account can have opened.
bool RootsFile(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 && info.st_uid == 0 && (info.st_mode & 077) == 0;
}

int Refuse(int fd) {
  ::close(fd);
  errno = EPERM;
  return -1;
}

int OpenRootsObjectFile(const std::string& path, bool create) {
  if (!RootsAlone(FolderOf(path))) {
    errno = EPERM;
    return -1;
  }
  // Another process may remove the file between our two opens (the object ended by its last holder): then
  // it is made again, a bounded number of times.
  for (int attempt = 0; attempt < kMakeAttempts; ++attempt) {
    if (create) {
      const int made = OpenUnfollowed(path, O_RDWR | O_CREAT | O_EXCL, kRootObjectMode);
      if (made >= 0) {
        ::fchmod(made, kRootObjectMode);  // whatever the umask left
        return made;
      }
      if (errno == ENOENT) continue;
      if (errno != EEXIST) return -1;
    }
    const int fd = OpenUnfollowed(path, O_RDWR);
    if (fd >= 0) return RootsFile(fd) ? fd : Refuse(fd);
    if (errno != ENOENT || !create) return -1;
  }
  return -1;
}

}  // namespace

std::string NamedObjectFolder() { return RootFolder(::geteuid() == 0 ? "lock" : "run"); }

int OpenNamedObjectFile(const std::string& path, bool create) {
  if (::geteuid() == 0) return OpenRootsObjectFile(path, create);
  if (create) return OpenPrivateFile(path, O_RDWR);
  int fd;
  do {
    fd = OpenUnfollowed(path, O_RDWR);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace amwin
