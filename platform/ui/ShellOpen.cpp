// The shell's open verb: URLs of the schemes a desktop opens, local file URLs and existing absolute paths go to
// xdg-open, started detached with the target as its one argument; nothing else is started.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cwchar>
#include <cwctype>
#include <string>
#include <thread>

#include "platform/ui/WinUser.h"
#include "platform/ui/FileUrl.h"
#include "platform/com/ServerModuleTable.h"
#include "platform/win/InstallRoot.h"
#include "platform/win/Utf8.h"

extern char** environ;

namespace amui {
namespace {

ShellOpenHook& Hook() {
  static ShellOpenHook hook;
  return hook;
}

bool StartsWithNoCase(const std::wstring& text, const wchar_t* prefix) {
  size_t n = std::wcslen(prefix);
  if (text.size() < n) {
    return false;
  }
  for (size_t i = 0; i < n; ++i) {
    if (static_cast<wchar_t>(std::towlower(text[i])) != prefix[i]) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool SpawnDetachedProgram(const std::vector<std::wstring>& args) {
  if (args.empty()) {
    return false;
  }
  std::vector<std::string> utf8;
  for (const std::wstring& a : args) utf8.push_back(amwin::ToUtf8(a));
  std::vector<char*> argv;
  for (std::string& a : utf8) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    return false;
  }
  // Reap it whenever it ends, without making the caller wait.
  std::thread([pid] {
    int status = 0;
    waitpid(pid, &status, 0);
  }).detach();
  return true;
}

ShellOpenHook SetShellOpenHook(ShellOpenHook hook) {
  ShellOpenHook previous = std::move(Hook());
  Hook() = std::move(hook);
  return previous;
}

namespace {

// A file URL is opened by the local path it names: as root that path, decoded, passes the check of the modules
// root loads, and xdg-open is given the URL of the path that was checked. Other hosts are refused.
bool OpenableFileUrl(const std::wstring& url, std::wstring& opened) {
  std::string path, fragment;
  if (!LocalPathOfFileUrl(amwin::ToUtf8(url), path, fragment)) return false;
  std::string checked = path;
  if (::geteuid() == 0 && !amcom::ServerModuleTable::MayLoad(path, checked)) return false;
  opened = amwin::FromUtf8(FileUrlOf(checked) + fragment);
  return true;
}

// Whether ShellExecuteW's rules hand `file` to xdg-open, and what it is given (`opened`).
bool OpenableTarget(const std::wstring& file, std::wstring& opened) {
  opened = file;
  if (StartsWithNoCase(file, L"file:")) return OpenableFileUrl(file, opened);
  // The opener also starts programs: as root, a local target is code root runs, and passes the check of the
  // modules root loads (the file and every folder above it root's alone, none of the configuration); what is
  // opened is the path that was checked.
  if (::geteuid() == 0 && !file.empty() && file[0] == L'/') {
    std::string checked;
    if (!amcom::ServerModuleTable::MayLoad(amwin::ToUtf8(file), checked)) return false;
    opened = amwin::FromUtf8(checked);
    return true;
  }
  static const wchar_t* const schemes[] = {L"http://", L"https://", L"ftp://", L"mailto:"};
  for (const wchar_t* scheme : schemes) {
    if (StartsWithNoCase(file, scheme) && file.size() > std::wcslen(scheme)) {
      return true;
    }
  }
  if (file.empty() || file[0] != L'/') {
    return false;
  }
  struct stat st{};
  return ::stat(amwin::ToUtf8(file).c_str(), &st) == 0;
}

}  // namespace

bool IsOpenableTarget(const std::wstring& file) {
  std::wstring opened;
  return OpenableTarget(file, opened);
}

}  // namespace amui

HINSTANCE ShellExecuteW(HWND window, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR, int show) {
  std::wstring target = file != nullptr ? file : L"";
  std::wstring theVerb = verb != nullptr ? verb : L"";
  INT_PTR result = 0;
  if (amui::Hook()) {
    result = amui::Hook()(amui::ShellOpenRequest{window, theVerb, target, parameters != nullptr ? parameters : L"", show});
  } else if (!theVerb.empty() && theVerb != L"open") {
    result = SE_ERR_NOASSOC;
  } else if (std::wstring opened; !amui::OpenableTarget(target, opened)) {
    result = SE_ERR_FNF;
  } else {
    result = amui::SpawnDetachedProgram({L"xdg-open", opened}) ? 33 : SE_ERR_NOASSOC;
  }
  return reinterpret_cast<HINSTANCE>(result);
}
