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
  // be loaded, CO_E_ERRORINDLL when it exports no DllGetClassObject.
  HRESULT GetEntryPoint(const std::string& path, LPFNGETCLASSOBJECT& entry);

 private:
  ServerModuleTable() = default;

  std::mutex m_mutex;
  std::map<std::string, LPFNGETCLASSOBJECT> m_entries;  // modules are never closed
};

}  // namespace amcom
