// The in-process servers loaded so far, one dlopen per path for the life of the process.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "platform/com/ComApi.h"

namespace amcom {

class ServerModuleTable {
 public:
  // The process's table: loaded modules belong to the process, not to any one caller.
  static ServerModuleTable& Instance();

  // The module's DllGetClassObject, loading the module on first use. CO_E_DLLNOTFOUND when it cannot
  // be loaded, CO_E_ERRORINDLL when it exports no DllGetClassObject, E_ACCESSDENIED when MayLoad refuses it.
  HRESULT GetEntryPoint(const std::string& path, LPFNGETCLASSOBJECT& entry);

  // Whether this process may load the module: always, unless it runs as root; then only a module that
  // nobody but root could have put there or changed (the file and every folder above it root's, none
  // writable by others but sticky folders) and outside the installation's configuration folders. `checked` receives the path to load: as root the resolved path
  // that was checked, otherwise `path` itself.
  static bool MayLoad(const std::string& path, std::string& checked);
  // MayLoad's test whoever runs, without a word: whether `path` exists and only root could have put it there
  // or changed it. `checked` receives the resolved path.
  static bool OnlyRootMayChange(const std::string& path, std::string& checked);

 private:
  ServerModuleTable() = default;

  std::mutex m_mutex;
  std::map<std::string, LPFNGETCLASSOBJECT> m_entries;  // modules are never closed
};

}  // namespace amcom
