// Pipe names to socket paths and addresses; see PipeAddress.h.
#include "family/propstore/PipeAddress.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/win/InstallRoot.h"
#include "platform/win/NameChars.h"
#include "platform/win/Utf8.h"
#include "platform/win/WinError.h"

using amwin::kobj::OwnedFd;

namespace ampipe {
namespace {

// The limit on the socket's file name, counted in UTF-8 bytes after conversion.
constexpr size_t kMaxFileName = 255;

bool IsSeparator(wchar_t ch) { return ch == L'\\' || ch == L'/'; }

// "\\server\pipe\Name" -> "Name"; anything else is taken as the bare name.
std::wstring_view StripPipePrefix(std::wstring_view name) {
  // Either separator is accepted. For "\\.\pipe\Name", the server ends at the next separator,
  // "pipe" is matched without case, and "Name" is returned. A name with no further separator, or
  // with a word other than "pipe" there, is returned whole.
  if (name.size() < 2 || !IsSeparator(name[0]) || !IsSeparator(name[1])) return name;
  size_t serverEnd = 2;
  while (serverEnd < name.size() && !IsSeparator(name[serverEnd])) ++serverEnd;
  if (serverEnd >= name.size()) return name;
  std::wstring_view rest = name.substr(serverEnd + 1);
  if (rest.size() < 5 || !namechars::EqualNoCaseAscii(rest.substr(0, 4), L"pipe") || !IsSeparator(rest[4])) {
    return name;
  }
  return rest.substr(5);
}

// Root's pipe folder beside the lock folder.
constexpr const char* kRootPipeFolder = "pipe";

// O_NOFOLLOW makes a link fail with ELOOP, and O_DIRECTORY makes a file fail with ENOTDIR. These
// are the errors SetFolderError turns into access denied.
OwnedFd OpenStep(int parent, const std::string& name) {
  return OwnedFd(::openat(parent, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// A link or a file where a folder belongs is refused, never followed.
void SetFolderError() {
  if (errno == ELOOP || errno == ENOTDIR) {
    SetLastError(ERROR_ACCESS_DENIED);
  } else if (errno == ENOENT) {
    SetLastError(ERROR_PATH_NOT_FOUND);
  } else {
    amwin::SetLastErrorFromErrno();
  }
}

// A server's folder: its own gets exactly `mode` (mkdir honours the umask); root's must be this user's and
// writable by nobody else, or someone else could put names in it.
bool TakeFolder(int fd, unsigned mode, bool rootsPipe) {
  // A folder owned by someone else is left as it is. For a service's pipe that is accepted, while
  // root's pipe refuses it.
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    amwin::SetLastErrorFromErrno();
    return false;
  }
  const bool own = st.st_uid == ::geteuid();
  // The chmod goes through ProcPath because the descriptor is O_PATH. The 07777 mask includes the
  // setgid and sticky bits, so 02750 asked to be 0750 is changed.
  if (own && (st.st_mode & 07777) != mode && ::chmod(ProcPath(fd).c_str(), mode) != 0) {
    amwin::SetLastErrorFromErrno();
    return false;
  }
  // The group and other write test applies to the requested mode, which an own folder has just
  // been given.
  if (rootsPipe && (!own || (mode & (S_IWGRP | S_IWOTH)) != 0)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  return true;
}

}  // namespace

std::string ProcPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

PipeOwner OwnerOf(std::wstring_view pipeName) {
  const std::wstring_view name = StripPipePrefix(pipeName);
  const std::wstring_view prefix = kAdminServerPipePrefix;
  // The name must be longer than the prefix, and the prefix is matched without case.
  // "adminserver-4000" is root's, but "AdminServer-" alone is a service's.
  const bool admin = name.size() > prefix.size() && namechars::EqualNoCaseAscii(name.substr(0, prefix.size()), prefix);
  return admin ? PipeOwner::kRoot : PipeOwner::kService;
}

std::string PipeFolder() { return amwin::RootFolder("run") + "/pipe"; }

std::string RootPipeFolder() { return amwin::InstallRoot() + "/" + kRootPipeFolder; }

std::string PipeFolderOf(std::wstring_view pipeName) {
  return OwnerOf(pipeName) == PipeOwner::kRoot ? RootPipeFolder() : PipeFolder();
}

OwnedFd OpenPipeFolder(std::wstring_view pipeName, bool make, unsigned mode) {
  const bool rootsPipe = OwnerOf(pipeName) == PipeOwner::kRoot;
  // Root's pipe is one step below the installation root ("pipe"), and a service's pipe is two
  // ("run", then "pipe").
  const std::vector<std::string> steps =
      rootsPipe ? std::vector<std::string>{kRootPipeFolder} : std::vector<std::string>{"run", "pipe"};
  // The installation root is the caller's own choice; below it nothing is followed.
  const std::string root = amwin::InstallRoot();
  std::error_code ignored;  // a root that cannot be made shows as the open's failure
  if (make) std::filesystem::create_directories(root, ignored);
  OwnedFd folder(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  for (size_t i = 0; folder.Valid() && i < steps.size(); ++i) {
    const bool last = i + 1 == steps.size();
    // A folder made on the way gets the private mode, and the last one gets `mode`, both reduced
    // by the umask. A mkdirat that fails (for example EEXIST) leaves `made` false and nothing is
    // changed.
    const bool made = make && ::mkdirat(folder.Get(), steps[i].c_str(), last ? mode : amwin::kPrivateFolderMode) == 0;
    // If a step fails, `folder` becomes invalid and the loop stops. The errno from openat is left
    // for SetFolderError.
    folder = OpenStep(folder.Get(), steps[i]);
    // Restores the private mode that the umask may have cut from a folder this call made.
    // TakeFolder then handles the last folder.
    if (made && !last && folder.Valid()) ::chmod(ProcPath(folder.Get()).c_str(), amwin::kPrivateFolderMode);
  }
  if (!folder.Valid()) {
    SetFolderError();
    return folder;
  }
  // Without `make`, the folder's owner and mode are not checked; it is only opened.
  if (make && !TakeFolder(folder.Get(), mode, rootsPipe)) folder.Reset();
  return folder;
}

std::string PipeFileName(std::wstring_view pipeName) {
  std::wstring name(StripPipePrefix(pipeName));
  // "\\.\pipe\a/b" becomes "a_b". Control characters and DEL also become '_', while non-ASCII
  // characters are kept.
  for (wchar_t& ch : name) {
    if (IsSeparator(ch) || ch < 0x20 || ch == 0x7f) ch = L'_';
  }
  // This test runs after the replacement, so a name reduced to "." or ".." is refused.
  if (name.empty() || name == L"." || name == L"..") {
    SetLastError(ERROR_INVALID_NAME);
    return {};
  }
  std::string file = amwin::ToUtf8(name);
  if (file.size() > kMaxFileName) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return {};
  }
  return file;
}

// A plain path string, resolved again by whoever uses it, unlike the descriptor that
// OpenPipeFolder returns.
std::string PipeSocketPath(std::wstring_view pipeName) {
  std::string file = PipeFileName(pipeName);
  if (file.empty()) return {};
  return PipeFolderOf(pipeName) + "/" + file;
}

bool MakeSocketAddress(const std::string& path, SocketAddress& out) {
  out.addr = sockaddr_un{};
  out.addr.sun_family = AF_UNIX;
  // Reset first, so a reused SocketAddress does not keep an earlier folder open.
  out.dirFd.Reset();
  std::string target = path;
  // The path plus its NUL must fit sun_path. If it does not, the folder is opened (following
  // links) and the address goes through its descriptor.
  if (target.size() >= sizeof(out.addr.sun_path)) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
      SetLastError(ERROR_FILENAME_EXCED_RANGE);
      return false;
    }
    const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    out.dirFd.Reset(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!out.dirFd.Valid()) {
      amwin::SetLastErrorFromErrno();
      return false;
    }
    // For example, with the folder at descriptor 7, "/a/very/long/folder/sock" becomes
    // "/proc/self/fd/7/sock".
    target = "/proc/self/fd/" + std::to_string(out.dirFd.Get()) + path.substr(slash);
    if (target.size() >= sizeof(out.addr.sun_path)) {
      out.dirFd.Reset();
      SetLastError(ERROR_FILENAME_EXCED_RANGE);
      return false;
    }
  }
  std::memcpy(out.addr.sun_path, target.c_str(), target.size() + 1);
  // The length counts the family field before sun_path and the path with its terminating NUL.
  out.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + target.size() + 1);
  return true;
}

bool MakeSocketAddressAt(int folderFd, const std::string& file, SocketAddress& out) {
  out.addr = sockaddr_un{};
  out.addr.sun_family = AF_UNIX;
  out.dirFd.Reset();
  // An empty `file` addresses the socket open at `folderFd` itself: "/proc/self/fd/N".
  const std::string target = ProcPath(folderFd) + (file.empty() ? "" : "/" + file);
  if (target.size() >= sizeof(out.addr.sun_path)) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  std::memcpy(out.addr.sun_path, target.c_str(), target.size() + 1);
  out.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + target.size() + 1);
  return true;
}

}  // namespace ampipe
