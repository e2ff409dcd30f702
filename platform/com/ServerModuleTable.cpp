// Loading of in-process server modules. Modules stay loaded: objects and class factories they handed
// out may live until the process ends.
#include "platform/com/ServerModuleTable.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/win/ConfigOwnership.h"
#include "platform/win/InstallRoot.h"

namespace amcom {

namespace {

// Whether every component of the resolved path `real` is root's and nobody else may change it; a folder that
// others may write is allowed only with the sticky bit, where only root may replace root's entries.
bool EveryComponentRoots(const std::string& real) {
  for (size_t end = real.size(); end != std::string::npos && end > 0; end = real.rfind('/', end - 1)) {
    const std::string component = real.substr(0, end);
    struct stat info {};
    if (::lstat(component.c_str(), &info) != 0 || info.st_uid != 0) return false;
    const bool othersWrite = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    if (othersWrite && !(S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX) != 0 && component != real)) return false;
  }
  struct stat top {};
  return ::lstat("/", &top) == 0 && top.st_uid == 0 && (top.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

bool ServerModuleTable::MayLoad(const std::string& path, std::string& checked) {
  // Run as root, a module is code run as root: it must come from where only root could have put it, whatever
  // the registry (which another account may once have written) says.
  checked = path;
  if (::geteuid() != 0) return true;
  // The configuration folders hold configuration, never code: a module there came with it.
  if (amwin::ConfigOwnership::InConfigFolders(amwin::InstallRoot(), path)) {
    std::fprintf(stderr, "not loading %s as root: it lies in the installation's configuration\n", path.c_str());
    return false;
  }
  if (OnlyRootMayChange(path, checked)) return true;
  std::fprintf(stderr, "not loading %s as root: a user other than root may change it or a folder above it\n",
               path.c_str());
  return false;
}

bool ServerModuleTable::OnlyRootMayChange(const std::string& path, std::string& checked) {
  // The caller uses the resolved path, not `path`: a link on the way could be swapped after the check.
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return false;
  checked = resolved;
  std::free(resolved);
  return EveryComponentRoots(checked);
}

ServerModuleTable& ServerModuleTable::Instance() {
  static ServerModuleTable table;
  return table;
}

HRESULT ServerModuleTable::GetEntryPoint(const std::string& path, LPFNGETCLASSOBJECT& entry) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto found = m_entries.find(path);
  if (found != m_entries.end()) {
    entry = found->second;
    return S_OK;
  }
  // Nothing there is nothing to load, whoever asks; what is there must pass MayLoad.
  if (::access(path.c_str(), F_OK) != 0) return CO_E_DLLNOTFOUND;
  std::string checked;
  if (!MayLoad(path, checked)) return E_ACCESSDENIED;
  void* module = dlopen(checked.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) return CO_E_DLLNOTFOUND;
  void* symbol = dlsym(module, "DllGetClassObject");
  if (symbol == nullptr) {
    dlclose(module);
    return CO_E_ERRORINDLL;
  }
  entry = reinterpret_cast<LPFNGETCLASSOBJECT>(symbol);
  m_entries.emplace(path, entry);
  return S_OK;
}

}  // namespace amcom
