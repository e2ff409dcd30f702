// The installation root; see InstallRoot.h.
#include "platform/win/InstallRoot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/win/OwnedFd.h"

namespace amwin {

std::string InstallRoot() {
  const char* root = std::getenv("AM_ROOT");
  if (root != nullptr && *root != '\0') return root;
  return "/opt/amgate";
}

std::string RootFolder(const std::string& name) {
  const std::string root = InstallRoot();
  std::string path = root + "/" + name;
  std::error_code ec;  // a failure shows when the caller opens something there
  if (std::filesystem::is_directory(path, ec)) return path;
  std::filesystem::create_directories(root, ec);
  if (::mkdir(path.c_str(), kPrivateFolderMode) == 0) ::chmod(path.c_str(), kPrivateFolderMode);
  return path;
}

int OpenUnfollowed(const std::string& path, int flags, mode_t mode) {
  // Run as root, the account's folder may hold links to files only root may change: none is followed.
  const bool root = ::geteuid() == 0;
  // Non-blocking until it is known to be a plain file: a FIFO would hold the opener until a writer came. Not
  // truncated before that either: the name may be a second one of a file that must stay as it is.
  const int guarded = (flags & ~O_TRUNC) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (root ? O_NOFOLLOW : 0);
  kobj::OwnedFd fd;
  do {
    fd.Reset(::open(path.c_str(), guarded, mode));
  } while (!fd.Valid() && errno == EINTR);
  if (!fd.Valid()) return -1;
  struct stat info {};
  int refusal = 0;
  if (::fstat(fd.Get(), &info) != 0) {
    refusal = errno;
  } else if (!S_ISREG(info.st_mode)) {
    refusal = EPERM;
  } else if (root && info.st_nlink == 0) {
    refusal = ENOENT;  // its last holder removed the name after our open: the caller makes it again
  } else if (root && info.st_nlink != 1) {
    refusal = EMLINK;
  } else if ((flags & O_NONBLOCK) == 0 &&
             ::fcntl(fd.Get(), F_SETFL, ::fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK) != 0) {
    refusal = errno;
  } else if ((flags & O_TRUNC) != 0 && (flags & O_ACCMODE) != O_RDONLY && ::ftruncate(fd.Get(), 0) != 0) {
    refusal = errno;
  }
  if (refusal != 0) {
    fd.Reset();
    errno = refusal;
    return -1;
  }
  return fd.Release();
}

bool IsRefusedEntry(int error) { return error == ELOOP || error == EPERM || error == EMLINK || error == ENXIO; }

int OpenPrivateFile(const std::string& path, int flags) {
  // Another process may remove the file between our two opens, or right after we made it (a named object
  // ended by its last holder): then it is made again, a bounded number of times.
  for (int attempt = 0; attempt < 100; ++attempt) {
    int fd = OpenUnfollowed(path, flags | O_CREAT | O_EXCL, kPrivateFileMode);
    if (fd >= 0) {
      ::fchmod(fd, kPrivateFileMode);  // the umask may have taken the group's bits
      if (!SetNewFileOwner(fd, path)) {
        const int error = errno;
        ::close(fd);
        ::unlink(path.c_str());
        errno = error;
        return -1;
      }
      return fd;
    }
    if (errno == ENOENT) continue;
    if (errno != EEXIST) return -1;
    fd = OpenUnfollowed(path, flags & ~(O_CREAT | O_EXCL), 0);
    if (fd >= 0 || errno != ENOENT) return fd;
  }
  return -1;
}

namespace {

// Whether only root may change the folder `fd` and put another folder at its name: it is root's with no write
// for the group or others, and so is every folder above it, or that folder is sticky (where only root may
// rename root's entries).
bool FolderOnlyRootChanges(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != 0 ||
      (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return false;
  }
  kobj::OwnedFd folder(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
  for (int depth = 0; depth < 4096 && folder.Valid(); ++depth) {
    kobj::OwnedFd above(::openat(folder.Get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat here {}, up {};
    if (!above.Valid() || ::fstat(folder.Get(), &here) != 0 || ::fstat(above.Get(), &up) != 0) return false;
    if (here.st_dev == up.st_dev && here.st_ino == up.st_ino) return true;  // the top
    if (up.st_uid != 0 || ((up.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (up.st_mode & S_ISVTX) == 0)) return false;
    folder = std::move(above);
  }
  return false;
}

// Whether the folder named in `path` is the one whose entry names the file `fd` now, and only root may change
// it; `group` receives the folder's group.
bool InRootsFolder(int fd, const std::string& path, gid_t& group) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const kobj::OwnedFd held(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  struct stat file {}, named {}, info {};
  if (!held.Valid() || ::fstat(fd, &file) != 0 || ::fstat(held.Get(), &info) != 0 ||
      ::fstatat(held.Get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_dev != file.st_dev ||
      named.st_ino != file.st_ino) {
    return false;
  }
  group = info.st_gid;
  return FolderOnlyRootChanges(held.Get());
}

}  // namespace

bool SetNewFileOwner(int fd, const std::string& path, mode_t* allowed) {
  if (allowed != nullptr) *allowed = 07777;
  if (::geteuid() != 0) return true;
  if (gid_t group = 0; InRootsFolder(fd, path, group)) return ::fchown(fd, 0, group) == 0;
  // Root's alone: a group the folder passed on (set-group-id) would let its members read.
  if (allowed != nullptr) *allowed = 0700;
  struct stat info {};
  return ::fchown(fd, 0, 0) == 0 && ::fstat(fd, &info) == 0 && ::fchmod(fd, info.st_mode & 0700) == 0;
}

namespace {

// Whether root may write the file `fd` it found at `path`: root's, and made root's alone where the folder is
// not; false with errno.
bool MayWriteFound(int fd, const std::string& path) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return false;
  if (info.st_uid != 0) {
    errno = EACCES;
    return false;
  }
  gid_t group = 0;
  return InRootsFolder(fd, path, group) || (info.st_mode & 077) == 0 || ::fchmod(fd, info.st_mode & 07700) == 0;
}

}  // namespace

int OpenRootsFile(const std::string& path, int flags, mode_t mode) {
  if (::geteuid() != 0) return OpenUnfollowed(path, flags, mode);
  const int opening = flags & ~(O_CREAT | O_EXCL | O_TRUNC);
  // Another process may remove the name between our two opens: then it is made again, a bounded number of
  // times.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const bool create = (flags & O_CREAT) != 0;
    kobj::OwnedFd fd(create ? OpenUnfollowed(path, opening | O_CREAT | O_EXCL, mode) : -1);
    const bool made = fd.Valid();
    if (!made && (!create || (errno == EEXIST && (flags & O_EXCL) == 0))) fd.Reset(OpenUnfollowed(path, opening, 0));
    if (!fd.Valid()) {
      if (create && errno == ENOENT) continue;
      return -1;
    }
    if (!(made ? SetNewFileOwner(fd.Get(), path) : MayWriteFound(fd.Get(), path))) return -1;
    if ((flags & O_TRUNC) != 0 && ::ftruncate(fd.Get(), 0) != 0) return -1;
    return fd.Release();
  }
  return -1;
}

bool TightenMode(const std::string& path, mode_t allowed) {
  // Changed through a descriptor of what was looked at: a link swapped in meanwhile is not followed.
  kobj::OwnedFd fd;
  do {
    fd.Reset(::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  } while (!fd.Valid() && errno == EINTR);
  if (!fd.Valid()) return false;
  struct stat info {};
  bool changed = false;
  if (::fstat(fd.Get(), &info) == 0 && (S_ISDIR(info.st_mode) || (S_ISREG(info.st_mode) && info.st_nlink == 1))) {
    const mode_t mode = info.st_mode & 07777;
    // fchmod refuses an O_PATH descriptor; its /proc name reaches the same inode.
    const std::string self = "/proc/self/fd/" + std::to_string(fd.Get());
    changed = (mode & ~allowed) != 0 && ::chmod(self.c_str(), mode & allowed) == 0;
  }
  return changed;
}

}  // namespace amwin
