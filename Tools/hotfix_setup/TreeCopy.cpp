// Entry copies keeping metadata, over the platform's CopyFileW for the file data.
#include "Tools/hotfix_setup/TreeCopy.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "Tools/hotfix_setup/HotfixLog.h"

#include "platform/win/WinError.h"
#include "platform/win/WinFile.h"
#include "platform/win/Utf8.h"

namespace hotfix {

namespace {

void KeepOwnerAndTimes(const struct stat& st, const std::string& target) {
  // Only root may give files away; a failure leaves the copier as owner, which is all it can do.
  (void)lchown(target.c_str(), st.st_uid, st.st_gid);
  const timespec times[2] = {st.st_atim, st.st_mtim};
  utimensat(AT_FDCWD, target.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

}  // namespace

std::vector<std::string> ListFolder(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(path.c_str())) {
    while (dirent* e = readdir(dir)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  return names;
}

namespace {

bool IsRoot(const std::string& path) { return path.find_first_not_of('/') == std::string::npos; }

void Log(HotfixLog* log, const wchar_t* text, const std::string& path, uint32_t code = 0) {
  if (log != nullptr) log->Write(text, amwin::FromUtf8(path).c_str(), nullptr, code);
}

void DeleteContents(const std::string& path, HotfixLog* log) {
  for (const std::string& name : ListFolder(path)) {
    const std::string entry = path + "/" + name;
    if (IsRealFolder(entry)) {
      DeleteTree(entry, log);
    } else if (unlink(entry.c_str()) != 0) {
      Log(log, L"DeleteFile failed.", entry, amwin::WinErrorFromErrno(errno));
    }
  }
}

}  // namespace

bool DeleteTree(const std::string& path, HotfixLog* log) {
  Log(log, L"DeleteDirectory", path);
  if (IsRoot(path)) return false;  // "" or "/": never walk the root
  if (IsRealFolder(path)) {
    // "Normal" attributes: the owner may empty the folder whatever its mode; a folder that stays gets its
    // mode back, so a failed delete changes nothing but what it removed.
    struct stat st{};
    const bool known = lstat(path.c_str(), &st) == 0;
    chmod(path.c_str(), 0700);
    DeleteContents(path, log);
    if (rmdir(path.c_str()) != 0 && known) chmod(path.c_str(), st.st_mode & 07777);
  } else {
    unlink(path.c_str());  // a link or a file standing where the folder was
  }
  if (Exists(path)) {
    Log(log, L"RemoveDirectory failed. PathFileExists.", path);
    return false;
  }
  Log(log, L"RemoveDirectory succeed.", path);
  return true;
}

bool IsLink(const std::string& path) {
  struct stat st{};
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool IsRealFolder(const std::string& path) {
  struct stat st{};
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& path) {
  struct stat st{};
  return lstat(path.c_str(), &st) == 0;
}

uint32_t CopyEntry(const std::string& source, const std::string& target) {
  struct stat st{};
  if (lstat(source.c_str(), &st) != 0) return amwin::PathErrorFromErrno(errno, source);
  if (S_ISLNK(st.st_mode)) {
    std::string dest(PATH_MAX, '\0');
    const ssize_t n = readlink(source.c_str(), dest.data(), dest.size());
    if (n < 0) return amwin::WinErrorFromErrno(errno);
    dest.resize(static_cast<size_t>(n));
    if (IsLink(target) || (Exists(target) && !IsRealFolder(target))) unlink(target.c_str());
    if (symlink(dest.c_str(), target.c_str()) != 0) return amwin::PathErrorFromErrno(errno, target);
  } else {
    if (IsLink(target)) unlink(target.c_str());  // replace the link itself, never what it points at
    const std::wstring from = amwin::FromUtf8(source);
    const std::wstring to = amwin::FromUtf8(target);
    if (!CopyFileW(from.c_str(), to.c_str(), FALSE)) return GetLastError();
    chmod(target.c_str(), st.st_mode & 07777);
  }
  KeepOwnerAndTimes(st, target);
  return 0;
}

void CopyFolderMetadata(const std::string& source, const std::string& target) {
  struct stat st{};
  if (stat(source.c_str(), &st) != 0) return;
  chmod(target.c_str(), st.st_mode & 07777);
  KeepOwnerAndTimes(st, target);
}

}  // namespace hotfix
