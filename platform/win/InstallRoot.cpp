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
      GiveToFolderOwner(fd, path);
      return fd;
    }
    if (errno == ENOENT) continue;
    if (errno != EEXIST) return -1;
    fd = OpenUnfollowed(path, flags & ~(O_CREAT | O_EXCL), 0);
    if (fd >= 0 || errno != ENOENT) return fd;
  }
  return -1;
}

void GiveToFolderOwner(int fd, const std::string& path) {
  if (::geteuid() != 0) return;
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return;
  // A root folder of the service's group (the configuration) gives its files that group to read.
  if (::fchown(fd, info.st_uid, info.st_gid) != 0) return;  // the owner stays root: shows when the service reads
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
