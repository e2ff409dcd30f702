// Loads a rules plug-in module and creates its classes by name. A module is a shared object exporting
//   void* InitDLL();                         called once, after loading
//   void GetClassNames(CStringArray& names); appends the rule classes it offers
// Its classes enter the class library's one registry when it loads, so objects it creates are of the same
// classes the host knows (casts work across modules). A rule class "X" has its configuration class "X_RC".
//
// Modules are loaded with dlopen(RTLD_NOW | RTLD_LOCAL) and stay loaded for the life of the process: objects
// made from them may live anywhere, so the code behind them is never unloaded. Loading the same path again
// gives the same module. Thread-safe.
#pragma once

#include <string>
#include <vector>

#include "platform/afx/CString.h"

class CObject;

class PlugInModule {
 public:
  // The module at path, loaded and initialised on first use; null with error set when it cannot be loaded
  // or lacks either entry point.
  static PlugInModule* Load(const std::string& path, std::string& error);

  const std::string& GetPath() const { return m_path; }
  // The rule classes the module offers, as GetClassNames gave them.
  const std::vector<CString>& GetClassNames() const { return m_classNames; }
  // A new object of a rule class the module offers, or of its configuration class (name + "_RC"); null for
  // any other name or a class that cannot be created. The caller owns the object.
  CObject* CreateObject(const CString& className) const;
  // The configuration class name of a rule class.
  static CString ConfigClassName(const CString& ruleClass) { return ruleClass + L"_RC"; }

  PlugInModule(const PlugInModule&) = delete;
  PlugInModule& operator=(const PlugInModule&) = delete;

 private:
  PlugInModule(std::string path, void* handle, std::vector<CString> classNames);

  std::string m_path;
  void* m_handle;
  std::vector<CString> m_classNames;
};
