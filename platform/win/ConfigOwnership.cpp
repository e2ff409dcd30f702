// Taking the configuration back from the service account; see ConfigOwnership.h.
#include "platform/win/ConfigOwnership.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/win/OwnedFd.h"

namespace amwin {

namespace {

constexpr int kMaxDepth = 32;  // deeper trees are not the configuration's

int OpenAt(int parent, const char* name, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::openat(parent, name, flags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

bool ConfigOwnership::TakeBack(const std::string& root) {
  // The root's path comes from root (the environment or the built-in default); from here on nothing is
  // looked up by path.
  kobj::OwnedFd top(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!top.Valid()) return false;
  Take(top.Get(), kFolderMode, root);
  for (const char* name : kConfigFolders) {
    if (::mkdirat(top.Get(), name, 0700) != 0 && errno != EEXIST) {
      Skip(root + "/" + name, std::strerror(errno));
      continue;
    }
    TakeFolderAt(top.Get(), name, root + "/" + name, 0);
  }
  return true;
}

void ConfigOwnership::TakeFolderAt(int parent, const char* name, const std::string& shown, int depth) {
  if (depth > kMaxDepth) return Skip(shown, "too deep");
  kobj::OwnedFd folder(OpenAt(parent, name, O_RDONLY | O_DIRECTORY));
  if (!folder.Valid()) return Skip(shown, errno == ELOOP || errno == ENOTDIR ? "not a folder" : std::strerror(errno));
  // The folder first: once it is root's the account can no longer add, remove or rename entries in it.
  if (!Take(folder.Get(), kFolderMode, shown)) return;
  TakeEntries(folder.Get(), shown, depth);
}

void ConfigOwnership::TakeEntries(int fd, const std::string& shown, int depth) {
  const int listed = ::dup(fd);
  if (listed < 0) return Skip(shown, std::strerror(errno));
  DIR* entries = ::fdopendir(listed);
  if (entries == nullptr) {
    ::close(listed);
    return Skip(shown, std::strerror(errno));
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(entries)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names.emplace_back(entry->d_name);
  }
  ::closedir(entries);
  for (const std::string& name : names) {
    struct stat info {};
    const std::string path = shown + "/" + name;
    if (::fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      Skip(path, std::strerror(errno));
    } else if (S_ISDIR(info.st_mode)) {
      TakeFolderAt(fd, name.c_str(), path, depth + 1);
    } else if (S_ISREG(info.st_mode)) {
      TakeFileAt(fd, name.c_str(), path);
    } else if (S_ISLNK(info.st_mode) && info.st_uid != 0) {
      RemoveLinkAt(fd, name.c_str(), path);
    } else {
      Skip(path, S_ISLNK(info.st_mode) ? "a link, not followed" : "neither a folder nor a plain file");
    }
  }
}

void ConfigOwnership::TakeFileAt(int parent, const char* name, const std::string& shown) {
  // Non-blocking: a FIFO swapped in would hold the open.
  kobj::OwnedFd file(OpenAt(parent, name, O_RDONLY | O_NONBLOCK));
  if (!file.Valid()) return Skip(shown, std::strerror(errno));
  struct stat info {};
  if (::fstat(file.Get(), &info) != 0) return Skip(shown, std::strerror(errno));
  if (!S_ISREG(info.st_mode)) return Skip(shown, "neither a folder nor a plain file");
  if (info.st_uid != 0) {
    // The account's file: it may hold it open for writing (or mapped), or have a name for it elsewhere,
    // through which it could go on changing it. Root's copy, a new file, takes this name.
    CopyInPlace(parent, name, file.Get(), shown);
  } else if (info.st_nlink == 1) {
    Take(file.Get(), kFileMode, shown);
  } else {
    // Root's file with a second name may be one that must keep its owner and mode.
    Skip(shown, "a file with more than one name");
  }
}

void ConfigOwnership::CopyInPlace(int parent, const char* name, int source, const std::string& shown) {
  const std::string temp = std::string(".") + name + ".taken";
  ::unlinkat(parent, temp.c_str(), 0);
  // Made 0600: the account's group may enter the folder, and must not open the copy before Take.
  kobj::OwnedFd copy(OpenAt(parent, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600));
  if (!copy.Valid()) return Skip(shown, std::strerror(errno));
  bool copied = Take(copy.Get(), kFileMode, shown);
  char buffer[65536];
  for (ssize_t got; copied && (got = ::read(source, buffer, sizeof buffer)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    copied = got > 0 && ::write(copy.Get(), buffer, static_cast<size_t>(got)) == got;
  }
  if (!copied || ::fsync(copy.Get()) != 0 || ::renameat(parent, temp.c_str(), parent, name) != 0) {
    Skip(shown, std::string("not copied: ") + std::strerror(errno));
    ::unlinkat(parent, temp.c_str(), 0);
  }
}

void ConfigOwnership::RemoveLinkAt(int parent, const char* name, const std::string& shown) {
  // The account's link would lead whoever reads the configuration (root at a start, too) wherever it chose.
  char target[4096] = {};
  const ssize_t length = ::readlinkat(parent, name, target, sizeof target - 1);
  if (::unlinkat(parent, name, 0) != 0) return Skip(shown, std::strerror(errno));
  Skip(shown, "a link of another user, removed (it led to " + std::string(target, length > 0 ? length : 0) + ")");
}

bool ConfigOwnership::Take(int fd, mode_t mode, const std::string& shown) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    Skip(shown, std::strerror(errno));
    return false;
  }
  if (info.st_uid == 0 && info.st_gid == m_group && (info.st_mode & 07777) == mode) return true;
  if (::fchown(fd, 0, m_group) != 0 || ::fchmod(fd, mode) != 0) {
    Skip(shown, std::strerror(errno));
    return false;
  }
  ++m_changed;
  return true;
}

void ConfigOwnership::Skip(const std::string& shown, const std::string& why) { m_skipped.push_back(shown + ": " + why); }

std::optional<gid_t> ConfigOwnership::ServiceGroupOf(const std::string& root, const std::string& fallback) {
  struct stat info {};
  if (::stat(root.c_str(), &info) == 0 && info.st_uid == 0 && info.st_gid != 0) return info.st_gid;
  std::vector<char> buffer(16384);
  struct group entry {};
  struct group* found = nullptr;
  if (::getgrnam_r(fallback.c_str(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
    return found->gr_gid;
  }
  return std::nullopt;
}

void ConfigOwnership::TakeBackInstallation(const std::string& root, const std::string& fallbackGroup) {
  if (::geteuid() != 0) return;
  const std::optional<gid_t> group = ServiceGroupOf(root, fallbackGroup);
  if (!group) {
    std::fprintf(stderr, "configuration of %s not taken back: no group %s\n", root.c_str(), fallbackGroup.c_str());
    return;
  }
  ConfigOwnership ownership(*group);
  if (!ownership.TakeBack(root)) {
    std::fprintf(stderr, "configuration of %s not taken back: %s\n", root.c_str(), std::strerror(errno));
    return;
  }
  for (const std::string& skipped : ownership.Skipped()) std::fprintf(stderr, "left alone: %s\n", skipped.c_str());
}

}  // namespace amwin
