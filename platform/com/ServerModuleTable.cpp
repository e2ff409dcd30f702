// Loading of in-process server modules. Modules stay loaded: objects and class factories they handed
// out may live until the process ends.
#include "platform/com/ServerModuleTable.h"

#include <dlfcn.h>

namespace amcom {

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
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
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
