// The installation root; see InstallRoot.h.
#include "platform/win/InstallRoot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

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

int OpenPrivateFile(const std::string& path, int flags) {
  flags |= O_CLOEXEC;
  // Another process may remove the file between our two opens (a named object ended by its last holder):
  // then it is made again, a bounded number of times.
  for (int attempt = 0; attempt < 100; ++attempt) {
    int fd;
    do {
      fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL, kPrivateFileMode);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
      ::fchmod(fd, kPrivateFileMode);  // the umask may have taken the group's bits
      GiveToFolderOwner(fd, path);
      return fd;
    }
    if (errno != EEXIST) return -1;
    do {
      fd = ::open(path.c_str(), flags & ~(O_CREAT | O_EXCL), 0);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0 || errno != ENOENT) return fd;
  }
  return -1;
}

void GiveToFolderOwner(int fd, const std::string& path) {
  if (::geteuid() != 0) return;
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0 || info.st_uid == 0) return;
  if (::fchown(fd, info.st_uid, info.st_gid) != 0) return;  // the owner stays root: shows when the service reads
}

bool TightenMode(const std::string& path, mode_t allowed) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || S_ISLNK(info.st_mode)) return false;
  const mode_t mode = info.st_mode & 07777;
  if ((mode & ~allowed) == 0) return false;
  return ::chmod(path.c_str(), mode & allowed) == 0;
}

}  // namespace amwin
