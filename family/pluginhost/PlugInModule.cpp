// The plug-in module loader: dlopen, the two entry points, creation by class name.
#include "family/pluginhost/PlugInModule.h"

#include <dlfcn.h>

#include <map>
#include <memory>
#include <mutex>

#include "platform/afx/AfxArray.h"
#include "platform/afx/CObject.h"
#include "platform/afx/CRuntimeClass.h"

namespace {

using InitDLLFunction = void* (*)();
using GetClassNamesFunction = void (*)(CStringArray&);

// dlerror can return null when nothing was recorded; a fixed text stands in then.
std::string DlError() {
  const char* text = dlerror();
  return text != nullptr ? text : "unknown dynamic loader error";
}

// Loaded modules, by path; process-wide because the loaded code is.
struct ModuleTable {
  std::mutex lock;
  std::map<std::string, std::unique_ptr<PlugInModule>> modules;
};

ModuleTable& Modules() {
  static ModuleTable* table = new ModuleTable;  // never destroyed: objects of plug-ins may outlive main
  return *table;
}

}  // namespace

PlugInModule::PlugInModule(std::string path, void* handle, std::vector<CString> classNames)
    : m_path(std::move(path)), m_handle(handle), m_classNames(std::move(classNames)) {}

// The whole load runs under the lock. Two threads loading one path therefore get one module, and
// InitDLL runs once for it.
PlugInModule* PlugInModule::Load(const std::string& path, std::string& error) {
  ModuleTable& table = Modules();
  std::lock_guard<std::mutex> guard(table.lock);
  auto found = table.modules.find(path);
  // The key is the path string exactly as given.
  if (found != table.modules.end()) return found->second.get();

  // RTLD_NOW resolves every symbol here, so a module with unresolved symbols fails to load now
  // rather than at its first call.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    error = "cannot load plug-in " + path + ": " + DlError();
    return nullptr;
  }
  auto initDll = reinterpret_cast<InitDLLFunction>(dlsym(handle, "InitDLL"));
  auto getClassNames = reinterpret_cast<GetClassNamesFunction>(dlsym(handle, "GetClassNames"));
  // The message names InitDLL when both entry points are missing.
  if (initDll == nullptr || getClassNames == nullptr) {
    error = "plug-in " + path + " lacks " + (initDll == nullptr ? "InitDLL" : "GetClassNames");
    dlclose(handle);  // nothing of it was used yet
    return nullptr;
  }
  initDll();
  CStringArray names;
  getClassNames(names);
  std::vector<CString> classNames;
  // The names are copied out of the CStringArray into the module's own vector.
  for (INT_PTR i = 0; i < names.GetSize(); ++i) classNames.push_back(names[i]);
  std::unique_ptr<PlugInModule> module(new PlugInModule(path, handle, std::move(classNames)));
  PlugInModule* loaded = module.get();
  // The table owns the module and never removes entries, so the returned pointer stays valid for
  // the process.
  table.modules.emplace(path, std::move(module));
  return loaded;
}

CObject* PlugInModule::CreateObject(const CString& className) const {
  bool offered = false;
  for (const CString& name : m_classNames) {
    // Matching is exact: "SamplePI_RC" matches through ConfigClassName("SamplePI"), while
    // "samplepi" matches nothing.
    if (className == name || className == ConfigClassName(name)) offered = true;
  }
  if (!offered) return nullptr;
  // Creation goes through the shared class registry by name.
  return CRuntimeClass::CreateObject(static_cast<LPCWSTR>(className));
}
