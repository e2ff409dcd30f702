// Pipe names to socket paths and addresses; see PipeAddress.h.
#include "family/propstore/PipeAddress.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cwctype>

#include "platform/win/InstallRoot.h"
#include "platform/win/Utf8.h"
#include "platform/win/WinError.h"

namespace ampipe {
namespace {

constexpr size_t kMaxFileName = 255;

bool IsSeparator(wchar_t ch) { return ch == L'\\' || ch == L'/'; }

bool EqualsNoCase(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  }
  return true;
}

// "\\server\pipe\Name" -> "Name"; anything else is taken as the bare name.
std::wstring_view StripPipePrefix(std::wstring_view name) {
  if (name.size() < 2 || !IsSeparator(name[0]) || !IsSeparator(name[1])) return name;
  size_t serverEnd = 2;
  while (serverEnd < name.size() && !IsSeparator(name[serverEnd])) ++serverEnd;
  if (serverEnd >= name.size()) return name;
  std::wstring_view rest = name.substr(serverEnd + 1);
  if (rest.size() < 5 || !EqualsNoCase(rest.substr(0, 4), L"pipe") || !IsSeparator(rest[4])) return name;
  return rest.substr(5);
}

}  // namespace

std::string PipeFolder() { return amwin::RootFolder("run") + "/pipe"; }

bool EnsurePipeFolder(unsigned mode) {
  const std::string folder = PipeFolder();
  if (::mkdir(folder.c_str(), mode) == 0) {
    // mkdir honours the umask; the folder must have exactly the mode asked for.
    if (::chmod(folder.c_str(), mode) != 0) {
      amwin::SetLastErrorFromErrno();
      return false;
    }
    return true;
  }
  if (errno != EEXIST) {
    amwin::SetLastErrorFromErrno();
    return false;
  }
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) {
    amwin::SetLastErrorFromErrno();
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_DIRECTORY);
    return false;
  }
  if (st.st_uid == ::geteuid() && (st.st_mode & 07777) != mode && ::chmod(folder.c_str(), mode) != 0) {
    amwin::SetLastErrorFromErrno();
    return false;
  }
  return true;
}

std::string PipeFileName(std::wstring_view pipeName) {
  std::wstring name(StripPipePrefix(pipeName));
  for (wchar_t& ch : name) {
    if (IsSeparator(ch) || ch < 0x20 || ch == 0x7f) ch = L'_';
  }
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

std::string PipeSocketPath(std::wstring_view pipeName) {
  std::string file = PipeFileName(pipeName);
  if (file.empty()) return {};
  return PipeFolder() + "/" + file;
}

bool MakeSocketAddress(const std::string& path, SocketAddress& out) {
  out.addr = sockaddr_un{};
  out.addr.sun_family = AF_UNIX;
  out.dirFd.Reset();
  std::string target = path;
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
    target = "/proc/self/fd/" + std::to_string(out.dirFd.Get()) + path.substr(slash);
    if (target.size() >= sizeof(out.addr.sun_path)) {
      out.dirFd.Reset();
      SetLastError(ERROR_FILENAME_EXCED_RANGE);
      return false;
    }
  }
  std::memcpy(out.addr.sun_path, target.c_str(), target.size() + 1);
  out.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + target.size() + 1);
  return true;
}

}  // namespace ampipe
