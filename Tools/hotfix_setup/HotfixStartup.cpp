// Start-up checks of the installer and the replay of deferred changes.
#include "Tools/hotfix_setup/HotfixStartup.h"

#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <sstream>

#include "Tools/hotfix_setup/HotfixLog.h"
#include "Tools/hotfix_setup/PendingOperations.h"
#include "Tools/hotfix_setup/TreeCopy.h"
#include "platform/win/Handle.h"
#include "platform/win/InstallRoot.h"
#include "platform/win/NamedSync.h"
#include "platform/win/ObjectFolder.h"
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

void KeepBootCopy() {
  const std::string target = amwin::RootFolder("bin") + "/hotfix_setup";
  if (Exists(target)) return;
  const std::string staged = target + ".new";
  char* self = realpath("/proc/self/exe", nullptr);
  if (self == nullptr) return;
  const uint32_t error = CopyEntry(self, staged);
  std::free(self);
  if (error == 0) {
    if (rename(staged.c_str(), target.c_str()) != 0) unlink(staged.c_str());
  }
}

int CompletePending() {
  if (!Exists(PendingOperations::FilePath())) return 0;
  HotfixLog log;
  return PendingOperations::Complete(log);
}

}  // namespace hotfix
