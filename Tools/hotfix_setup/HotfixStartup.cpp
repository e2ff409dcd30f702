// Start-up checks of the installer and the replay of deferred changes.
#include "Tools/hotfix_setup/HotfixStartup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string_view>

#include "Tools/hotfix_setup/HotfixLog.h"
#include "Tools/hotfix_setup/PendingOperations.h"
#include "Tools/hotfix_setup/TreeCopy.h"
#include "platform/com/ServerModuleTable.h"
#include "platform/win/DurableFile.h"
#include "platform/win/Handle.h"
#include "platform/win/InstallRoot.h"
#include "platform/win/NamedSync.h"
#include "platform/win/ObjectFolder.h"
#include "platform/win/OwnedFd.h"
#include "platform/win/Utf8.h"
#include "platform/win/WinError.h"
#include "platform/win/WinFile.h"

namespace hotfix {

SingleInstance::SingleInstance() {
  m_mutex = CreateMutexW(nullptr, FALSE, L"Global\\QEL_HOTFIX_SETUP");
  if (m_mutex == nullptr) m_dwError = GetLastError();
  m_bFirst = m_mutex != nullptr && GetLastError() != ERROR_ALREADY_EXISTS;
}

std::string SingleInstance::Refusal() const {
  if (m_mutex != nullptr) return "another installer is running";
  return "cannot make the installer's lock in " + amwin::NamedObjectFolder() + ": error " +
         std::to_string(m_dwError);
}

SingleInstance::~SingleInstance() {
  if (m_mutex != nullptr) CloseHandle(m_mutex);
}

bool FoundOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0 && !IsRealFolder(candidate)) return true;
  }
  return false;
}

std::vector<std::wstring> MissingToolTexts() {
  std::vector<std::wstring> texts;
  if (!FoundOnPath("amreg")) {
    texts.push_back(L"amreg isn't exist. Please install amreg and try again. Please refer "
                    L"the README of the installation (its Administration part).");
  }
  if (!FoundOnPath("amsc")) {
    texts.push_back(L"amsc isn't exist. Please install amsc and try again. amsc is Service Control.");
  }
  return texts;
}

namespace {

// Whether `info` shows an entry only this process's user could have made or changed: no link, its own, nobody
// else may write it.
bool MineAlone(const struct stat& info) {
  return !S_ISLNK(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The folder at `path` as MineAlone sees it; run as root, every folder above it root's alone too (no link on the
// way, none another user may change), so nobody else can put another folder or file at these names.
bool FolderMineAlone(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || !MineAlone(info)) return false;
  std::string checked;
  return geteuid() != 0 || (amcom::ServerModuleTable::OnlyRootMayChange(path, checked) && checked == path);
}

// Writes this program's bytes at `target` under a new temporary name beside it, renamed over whatever stands
// there (a link is replaced, never followed).
bool WriteSelf(const std::string& target) {
  amwin::kobj::OwnedFd self(open("/proc/self/exe", O_RDONLY | O_CLOEXEC));
  amwin::DurableFileOptions options;
  options.temp = target + ".XXXXXX";
  options.mode = 0755;
  amwin::DurableFile copy(target, options);
  if (!self.Valid() || !copy.Create().Ok()) return false;
  char buffer[65536];
  for (ssize_t got; (got = read(self.Get(), buffer, sizeof buffer)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 || !copy.Write(std::string_view(buffer, static_cast<size_t>(got))).Ok()) return false;
  }
  return copy.Commit().Ok();
}

}  // namespace

void KeepBootCopy() {
  // The boot unit runs the copy as root: it is written only where nobody else could change it, and one found
  // there is kept only when nobody else could have put it there or changed it.
  const std::string folder = amwin::RootFolder("bin");
  const std::string target = folder + "/hotfix_setup";
  if (!FolderMineAlone(folder)) {
    std::fprintf(stderr, "hotfix_setup: no copy for the next start kept in %s: another user may change it\n",
                 folder.c_str());
    return;
  }
  struct stat found {};
  if (lstat(target.c_str(), &found) == 0 && S_ISREG(found.st_mode) && MineAlone(found)) return;
  if (!WriteSelf(target)) {
    std::fprintf(stderr, "hotfix_setup: no copy for the next start kept at %s: %s\n", target.c_str(),
                 std::strerror(errno));
  }
}

int CompletePending() {
  if (!Exists(PendingOperations::FilePath())) return 0;
  HotfixLog log;
  return PendingOperations::Complete(log);
}

}  // namespace hotfix
