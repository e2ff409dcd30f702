// Taking the configuration back from the service account; see ConfigOwnership.h.
#include "platform/win/ConfigOwnership.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>
#include <vector>

#include "platform/win/FoldersAbove.h"
#include "platform/win/OwnedFd.h"

namespace amwin {

namespace {

constexpr int kMaxDepth = 32;  // deeper trees are not the configuration's

bool EndsWith(const std::string& text, std::string_view end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A private key by its name or its PEM text: such files are root's alone unless the service serves them.
bool IsKey(int fd, const std::string& name) {
  for (std::string_view end : {".key", ".p12", ".pfx"}) {
    if (EndsWith(name, end)) return true;
  }
  char head[16384];
  const ssize_t got = ::pread(fd, head, sizeof head, 0);
  return got > 0 && std::string_view(head, static_cast<size_t>(got)).find("PRIVATE KEY-----") != std::string_view::npos;
}

// What root's own entry keeps: never a bit it did not have, nothing for others, at most `most` (a key nothing for
// the group). The entry becomes the service group's, which reads it only if the account could before: through the group bits
// when the group was already the service's, else through the bits for others.
mode_t Tightened(const struct stat& info, gid_t group, mode_t most) {
  const mode_t mode = info.st_mode & 07777;
  const mode_t accountHad = info.st_gid == group ? mode & 0070 : (mode & 0007) << 3;
  return ((mode & 0700) | (mode & accountHad)) & most;
}

// Whether another user could add, remove or rename entries in the folder as `info` shows it.
bool OthersMayChange(const struct stat& info) {
  return info.st_uid != 0 || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// The configuration folders themselves are the service's to read; root's own folders below them follow the
// rule of root's files, so a folder root kept to itself is not opened to the account.
mode_t FolderMode(int fd, int depth, gid_t group) {
  struct stat info {};
  if (depth == 0) return ConfigOwnership::kFolderMode;
  if (::fstat(fd, &info) != 0) return 0700;
  if (info.st_uid != 0) return ConfigOwnership::kFolderMode;
  return Tightened(info, group, ConfigOwnership::kFolderMode);
}

// The names in the open folder `fd` (its own descriptor stays open and unmoved); false (errno set) when it
// cannot be read.
bool ListNames(int fd, std::vector<std::string>& names) {
  const int listed = ::dup(fd);
  DIR* entries = listed >= 0 ? ::fdopendir(listed) : nullptr;
  if (entries == nullptr) {
    const int error = errno;
    if (listed >= 0) ::close(listed);
    errno = error;
    return false;
  }
  while (const dirent* entry = ::readdir(entries)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names.emplace_back(entry->d_name);
  }
  ::closedir(entries);
  return true;
}

// Whether the entry `name` of `parent`, and everything below it, is root's and nobody else's to change: no link,
// nothing another user owns or may write. Only folders that passed are opened.
bool RootsAloneAt(int parent, const char* name, int depth) {
  struct stat info {};
  const auto rootsAlone = [&info] {
    return !S_ISLNK(info.st_mode) && info.st_uid == 0 && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
  };
  if (depth > kMaxDepth || ::fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !rootsAlone()) return false;
  if (!S_ISDIR(info.st_mode)) return true;
  kobj::OwnedFd folder(OpenEntryAt(parent, name, O_RDONLY | O_DIRECTORY));
  std::vector<std::string> names;
  if (!folder.Valid() || ::fstat(folder.Get(), &info) != 0 || !rootsAlone() || !ListNames(folder.Get(), names)) {
    return false;
  }
  return std::all_of(names.begin(), names.end(),
                     [&](const std::string& inner) { return RootsAloneAt(folder.Get(), inner.c_str(), depth + 1); });
}

// "<name>.taken-<UTC date and time>", and from the second try on a random ending: names another user made there
// while the root was its own cannot all be guessed ahead.
std::string SetAsideName(const char* name, int attempt) {
  const std::time_t now = std::time(nullptr);
  std::tm utc {};
  char when[32] = "";
  if (::gmtime_r(&now, &utc) != nullptr) std::strftime(when, sizeof when, "%Y%m%d-%H%M%S", &utc);
  unsigned int random = 0;
  if (attempt > 0 && ::getrandom(&random, sizeof random, 0) != sizeof random) random = static_cast<unsigned>(attempt);
  return std::string(name) + ".taken-" + when + (attempt > 0 ? "." + std::to_string(random) : "");
}

}  // namespace

int OpenEntryAt(int parent, const char* name, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::openat(parent, name, flags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

bool ConfigOwnership::TakeBack(const std::string& root) {
  // The root's path comes from root (the environment or the built-in default); from here on nothing is
  // looked up by path. A link at the root's own name (planted in a folder others may write) would lead the
  // walk, and the owner and mode root gives the root, elsewhere: refused (ELOOP), as is anything not a folder.
  // A folder above that another user may change would let that user choose the folder the walk takes (EPERM).
  if (!OnlyRootMayChangeAbove(root)) return errno = EPERM, false;
  kobj::OwnedFd top(::open(root.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!top.Valid()) return false;
  struct stat before {};
  if (::fstat(top.Get(), &before) != 0) return false;
  if (!S_ISDIR(before.st_mode)) return errno = ENOTDIR, false;
  const bool topWasOthers = OthersMayChange(before);
  Take(top.Get(), kFolderMode, root);
  TakeRootsEntries(top.Get(), root);
  for (const char* name : kConfigFolders) {
    const std::string shown = root + "/" + name;
    struct stat info {};
    if (::fstatat(top.Get(), name, &info, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(info.st_mode) && info.st_uid != 0) {
      // Root would read and write through the account's link, or trip on its file: the name is root's folder.
      if (::unlinkat(top.Get(), name, 0) != 0) {
        Fail(shown, std::string("not a folder, of another user, and cannot be removed: ") + std::strerror(errno));
        continue;
      }
      Skip(shown, "not a folder, of another user: removed, made anew");
    }
    if (::mkdirat(top.Get(), name, 0700) != 0 && errno != EEXIST) {
      Skip(shown, std::strerror(errno));
      continue;
    }
    TakeFolderAt(top.Get(), name, shown, 0, topWasOthers);
  }
  return true;
}

void ConfigOwnership::TakeRootsEntries(int top, const std::string& root) {
  for (const RootsFolder& folder : kRootsFolders) TakeRootsFolder(top, folder, root + "/" + folder.name);
  SetAsideProgramsFolder(top, root);
  struct stat info {};
  const std::string shown = root + "/" + kResourcesLink;
  if (::fstatat(top, kResourcesLink, &info, AT_SYMLINK_NOFOLLOW) == 0 && info.st_uid != 0) {
    // Root's programs would load the texts (message formats among them) another user chose.
    RemoveTreeAt(top, kResourcesLink, shown, "of another user, removed");
  }
}

void ConfigOwnership::TakeRootsFolder(int top, const RootsFolder& folder, const std::string& shown) {
  struct stat info {};
  if (::fstatat(top, folder.name, &info, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (!S_ISDIR(info.st_mode)) {
    if (info.st_uid != 0) RemoveAt(top, folder.name, shown, "not a folder, of another user, removed");
    return;
  }
  kobj::OwnedFd fd(OpenEntryAt(top, folder.name, O_RDONLY | O_DIRECTORY));
  if (!fd.Valid() || ::fstat(fd.Get(), &info) != 0) return Fail(shown, std::strerror(errno));
  const bool othersFolder = info.st_uid != 0;
  // The folder first, so that nothing new appears in it while it is emptied.
  if (::fchown(fd.Get(), 0, folder.serviceGroup ? m_group : 0) != 0 || ::fchmod(fd.Get(), kFolderMode) != 0) {
    return Fail(shown, std::strerror(errno));
  }
  std::vector<std::string> names;
  if (!ListNames(fd.Get(), names)) return Fail(shown, std::strerror(errno));
  for (const std::string& name : names) {
    // Once another user's folder, any name in it may be one it made or moved there: a socket root would
    // fail to serve at, a lock it would wait on.
    if (!othersFolder && ::fstatat(fd.Get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && info.st_uid == 0) {
      continue;
    }
    RemoveTreeAt(fd.Get(), name.c_str(), shown + "/" + name, "left by another user, removed");
  }
}

void ConfigOwnership::SetAsideProgramsFolder(int top, const std::string& root) {
  const std::string shown = root + "/" + kProgramsFolder;
  struct stat info {};
  if (::fstatat(top, kProgramsFolder, &info, AT_SYMLINK_NOFOLLOW) != 0 || RootsAloneAt(top, kProgramsFolder, 0)) {
    return;
  }
  // Root would run what another user put or changed there. Nothing of it is opened, run or lost: it moves whole
  // into a folder made anew (never one that stood there), where only root reaches it.
  std::string aside;
  kobj::OwnedFd folder;
  for (int attempt = 0; !folder.Valid() && attempt < 100; ++attempt) {
    aside = SetAsideName(kProgramsFolder, attempt);
    if (::mkdirat(top, aside.c_str(), 0700) != 0 && errno == EEXIST) continue;
    folder = kobj::OwnedFd(OpenEntryAt(top, aside.c_str(), O_RDONLY | O_DIRECTORY));
    if (!folder.Valid()) break;
  }
  if (!folder.Valid() || ::fchown(folder.Get(), 0, 0) != 0 || ::fchmod(folder.Get(), 0700) != 0 ||
      ::renameat(top, kProgramsFolder, folder.Get(), kProgramsFolder) != 0) {
    return Fail(shown, std::string("not root's alone, and cannot be set aside: ") + std::strerror(errno));
  }
  Skip(shown, "not root's alone: set aside, nothing in it run, in " + root + "/" + aside + " (root's alone)");
}

void ConfigOwnership::RemoveTreeAt(int parent, const char* name, const std::string& shown, const std::string& why,
                                   int depth) {
  if (::unlinkat(parent, name, 0) == 0) return Skip(shown, why);
  if (errno != EISDIR && errno != EPERM) return Fail(shown, std::string("cannot be removed: ") + std::strerror(errno));
  if (depth > kMaxDepth) return Fail(shown, "too deep to be removed");
  kobj::OwnedFd folder(OpenEntryAt(parent, name, O_RDONLY | O_DIRECTORY));
  std::vector<std::string> names;
  if (!folder.Valid() || !ListNames(folder.Get(), names)) {
    return Fail(shown, std::string("cannot be removed: ") + std::strerror(errno));
  }
  for (const std::string& inner : names) RemoveTreeAt(folder.Get(), inner.c_str(), shown + "/" + inner, why, depth + 1);
  if (::unlinkat(parent, name, AT_REMOVEDIR) != 0) return Fail(shown, std::string("cannot be removed: ") + std::strerror(errno));
  Skip(shown, why);
}

void ConfigOwnership::TakeFolderAt(int parent, const char* name, const std::string& shown, int depth,
                                   bool othersAbove) {
  if (depth > kMaxDepth) return Skip(shown, "too deep");
  kobj::OwnedFd folder(OpenEntryAt(parent, name, O_RDONLY | O_DIRECTORY));
  if (!folder.Valid()) return Skip(shown, errno == ELOOP || errno == ENOTDIR ? "not a folder" : std::strerror(errno));
  struct stat before {};
  const bool wasOthers = ::fstat(folder.Get(), &before) != 0 || OthersMayChange(before);
  // The folder first: once it is root's the account can no longer add, remove or rename entries in it.
  if (!Take(folder.Get(), FolderMode(folder.Get(), depth, m_group), shown)) {
    return Fail(shown, "a folder of another user, not taken");
  }
  TakeEntries(folder.Get(), shown, depth, othersAbove || wasOthers);
}

void ConfigOwnership::TakeEntries(int fd, const std::string& shown, int depth, bool othersAbove) {
  std::vector<std::string> names;
  if (!ListNames(fd, names)) return Skip(shown, std::strerror(errno));
  for (const std::string& name : names) {
    struct stat info {};
    const std::string path = shown + "/" + name;
    if (::fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      Skip(path, std::strerror(errno));
    } else if (S_ISDIR(info.st_mode)) {
      TakeFolderAt(fd, name.c_str(), path, depth + 1, othersAbove);
    } else if (S_ISREG(info.st_mode)) {
      TakeFileAt(fd, name.c_str(), path, info.st_uid, othersAbove);
    } else if (S_ISLNK(info.st_mode) && info.st_uid != 0) {
      RemoveLinkAt(fd, name.c_str(), path);
    } else if (S_ISLNK(info.st_mode)) {
      Skip(path, "a link, not followed");
    } else if (info.st_uid != 0) {
      // A FIFO or socket at a configuration name would hold or mislead whoever opens it.
      RemoveAt(fd, name.c_str(), path, "neither a folder nor a plain file of another user, removed");
    } else {
      Skip(path, "neither a folder nor a plain file");
    }
  }
}

void ConfigOwnership::TakeFileAt(int parent, const char* name, const std::string& shown, uid_t owner,
                                 bool othersAbove) {
  // Non-blocking: a FIFO swapped in would hold the open (and a lease of the account's fails it, EAGAIN).
  kobj::OwnedFd file(OpenEntryAt(parent, name, O_RDONLY | O_NONBLOCK));
  if (!file.Valid() && owner != 0) return Drop(parent, name, shown, std::string("not opened: ") + std::strerror(errno));
  if (!file.Valid()) return Skip(shown, std::strerror(errno));
  struct stat info {};
  if (::fstat(file.Get(), &info) != 0) return Skip(shown, std::strerror(errno));
  if (!S_ISREG(info.st_mode)) return Skip(shown, "neither a folder nor a plain file");
  if (info.st_uid != 0) {
    // The account's file: it may hold it open for writing (or mapped), or have a name for it elsewhere,
    // through which it could go on changing it. Root's copy, a new file, takes this name.
    CopyInPlace(parent, name, file.Get(), shown);
  } else if (info.st_nlink == 1) {
    if (othersAbove) m_renamable.emplace_back(info.st_dev, info.st_ino);
    Take(file.Get(), Tightened(info, m_group, IsKey(file.Get(), name) ? kKeyMode : kFileMode), shown);
  } else {
    // Root's file with a second name may be one that must keep its owner and mode.
    Skip(shown, "a file with more than one name");
  }
}

void ConfigOwnership::CopyInPlace(int parent, const char* name, int source, const std::string& shown) {
  // Whatever stops the copy, the account's file does not stay at a name root reads.
  const auto dropped = [&](const std::string& why) { Drop(parent, name, shown, "not copied: " + why); };
  // Short (any name may be as long as a name can be), and made anew: nothing another user left there is used.
  std::string temp;
  kobj::OwnedFd copy;
  for (int tries = 0; !copy.Valid() && tries < 100; ++tries) {
    temp = ".taken" + std::to_string(++m_temporaries);
    copy = kobj::OwnedFd(OpenEntryAt(parent, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600));  // 0600 until Take
    if (!copy.Valid() && errno != EEXIST) break;
  }
  if (!copy.Valid()) return dropped(std::strerror(errno));
  const auto failed = [&](const std::string& why) {
    ::unlinkat(parent, temp.c_str(), 0);
    dropped(why);
  };
  if (!Take(copy.Get(), IsKey(source, name) ? kKeyMode : kFileMode, shown)) return failed("the copy not taken");
  struct stat info {};
  if (::fstat(source, &info) != 0) return failed(std::strerror(errno));
  const off_t data = DataBytes(source, info.st_size);
  if (data > m_budget) {
    ::unlinkat(parent, temp.c_str(), 0);
    // Beyond any configuration: what the account could go on writing is not left at a name root reads.
    return Drop(parent, name, shown,
                std::to_string(data) + " bytes of data, more than a configuration holds: not copied, removed");
  }
  std::string why;
  if (!CopyData(source, copy.Get(), info.st_size, why)) {
    ::unlinkat(parent, temp.c_str(), 0);
    return Drop(parent, name, shown, why);
  }
  if (::fsync(copy.Get()) != 0 || ::renameat(parent, temp.c_str(), parent, name) != 0) {
    return failed(std::strerror(errno));
  }
  m_copied.push_back(shown);
}

off_t ConfigOwnership::DataBytes(int source, off_t size) {
  off_t total = 0;
  for (off_t at = ::lseek(source, 0, SEEK_DATA); at >= 0 && at < size; at = ::lseek(source, at, SEEK_DATA)) {
    off_t end = ::lseek(source, at, SEEK_HOLE);
    if (end < 0 || end > size) end = size;
    total += end - at;
    at = end;
  }
  return total;
}

bool ConfigOwnership::CopyData(int source, int copy, off_t size, std::string& why) {
  // Only the data: a sparse file's holes stay holes (the account's file may grow meanwhile: its size before).
  // The bound counts what is copied: the account may fill holes while root copies.
  char buffer[65536];
  for (off_t at = ::lseek(source, 0, SEEK_DATA); at >= 0 && at < size; at = ::lseek(source, at, SEEK_DATA)) {
    off_t end = ::lseek(source, at, SEEK_HOLE);
    if (end < 0 || end > size) end = size;
    while (at < end) {
      const ssize_t got = ::pread(source, buffer, static_cast<size_t>(std::min<off_t>(end - at, sizeof buffer)), at);
      if (got < 0 && errno == EINTR) continue;
      if (got > m_budget) {
        m_budget = 0;
        why = "grew while copied, more than a configuration holds: not copied, removed";
        return false;
      }
      if (got > 0) m_budget -= got;
      if (got <= 0 || ::pwrite(copy, buffer, static_cast<size_t>(got), at) != got) {
        why = std::string("not copied: ") + (got == 0 ? "the file shrank" : std::strerror(errno));
        return false;
      }
      at += got;
    }
  }
  if (::ftruncate(copy, size) != 0) {
    why = std::string("not copied: ") + std::strerror(errno);
    return false;
  }
  return true;
}

void ConfigOwnership::RemoveAt(int parent, const char* name, const std::string& shown, const std::string& why) {
  if (::unlinkat(parent, name, 0) != 0) {
    return Fail(shown, std::string("of another user, and cannot be removed: ") + std::strerror(errno));
  }
  Skip(shown, why);
}

void ConfigOwnership::Drop(int parent, const char* name, const std::string& shown, const std::string& why) {
  // Unlinking needs no open: it works on what the account holds (a lease, a descriptor) as well.
  if (::unlinkat(parent, name, 0) != 0) return Fail(shown, why + "; nor removed: " + std::strerror(errno));
  Skip(shown, why.find("removed") != std::string::npos ? why : why + ": removed");
}

void ConfigOwnership::RemoveLinkAt(int parent, const char* name, const std::string& shown) {
  // The account's link would lead whoever reads the configuration (root at a start, too) wherever it chose.
  char target[4096] = {};
  const ssize_t length = ::readlinkat(parent, name, target, sizeof target - 1);
  if (::unlinkat(parent, name, 0) != 0) return Fail(shown, std::string("a link of another user: ") + std::strerror(errno));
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

bool ConfigOwnership::GiveToGroup(const std::string& root, const std::string& path) {
  // Only below the root's own configuration folders, one component at a time.
  if (root.empty() || path.compare(0, root.size() + 1, root + "/") != 0) return errno = EXDEV, false;
  std::vector<std::string> components;
  for (size_t start = root.size() + 1, end; start < path.size(); start = end + 1) {
    end = std::min(path.find('/', start), path.size());
    if (end > start) components.push_back(path.substr(start, end - start));
  }
  const bool configuration = components.size() >= 2 && std::any_of(std::begin(kConfigFolders), std::end(kConfigFolders),
                                                                    [&](const char* f) { return components[0] == f; });
  if (!configuration) return errno = EXDEV, false;
  kobj::OwnedFd at(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  for (size_t i = 0; at.Valid() && i < components.size(); ++i) {
    if (components[i] == "." || components[i] == "..") return errno = EXDEV, false;
    const bool last = i + 1 == components.size();
    at = kobj::OwnedFd(OpenEntryAt(at.Get(), components[i].c_str(), last ? O_RDONLY | O_NONBLOCK : O_RDONLY | O_DIRECTORY));
  }
  struct stat info {};
  if (!at.Valid() || ::fstat(at.Get(), &info) != 0) return false;
  if (!S_ISREG(info.st_mode) || info.st_uid != 0 || info.st_nlink != 1) return errno = EPERM, false;
  if (std::find(m_renamable.begin(), m_renamable.end(), std::make_pair(info.st_dev, info.st_ino)) != m_renamable.end()) {
    return errno = EPERM, false;
  }
  return ::fchown(at.Get(), 0, m_group) == 0 && ::fchmod(at.Get(), kFileMode) == 0;
}

bool ConfigOwnership::InConfigFolders(const std::string& root, const std::string& path) {
  char* top = ::realpath(root.c_str(), nullptr);
  char* at = ::realpath(path.c_str(), nullptr);
  bool inside = false;
  for (const char* folder : kConfigFolders) {
    const std::string below = std::string(top != nullptr ? top : root.c_str()) + "/" + folder + "/";
    inside = inside || path.compare(0, below.size(), below) == 0 ||
             (at != nullptr && std::string(at).compare(0, below.size(), below) == 0);
  }
  std::free(top);
  std::free(at);
  return inside;
}

void ConfigOwnership::Skip(const std::string& shown, const std::string& why) { m_skipped.push_back(shown + ": " + why); }

void ConfigOwnership::Fail(const std::string& shown, const std::string& why) {
  m_failed = true;
  Skip(shown, why);
}

}  // namespace amwin
