// Registration of in-process servers: what a server's DllRegisterServer and DllUnregisterServer do.
// The entry is HKEY_CLASSES_ROOT\CLSID\{CLSID} (default value = description) with the subkey
// InprocServer32 (default value = module path, "ThreadingModel"); a class with ProgIDs also gets the subkeys
// ProgID and VersionIndependentProgID, and HKEY_CLASSES_ROOT\<ProgID> (default value = description) with CLSID
// (and CurVer under the version-independent name); "Programmable" and "TypeLib" when asked for.
#pragma once

#include <string>

#include "platform/win/Guid.h"
#include "platform/win/WinTypes.h"

namespace amcom {

// One class of a server as the registry shows it.
struct ServerClassEntry {
  CLSID clsid = GUID_NULL;
  std::wstring description;
  std::wstring progId;                    // versioned, "Server.Class.1"; empty for none
  std::wstring versionIndependentProgId;  // "Server.Class"; empty for none
  std::wstring threadingModel = L"Both";
  const GUID* typeLib = nullptr;          // the "TypeLib" subkey when set
  bool programmable = false;              // the empty "Programmable" subkey
};

// S_OK, SELFREG_E_CLASS when the registry cannot be written, E_INVALIDARG for an empty module path.
HRESULT RegisterServerClass(const ServerClassEntry& entry, const std::string& modulePath);
// Removes the class entry and its ProgID entries; S_OK also when they were not there.
HRESULT UnregisterServerClass(const ServerClassEntry& entry);

// S_OK, or SELFREG_E_CLASS when the registry cannot be written.
HRESULT RegisterInprocServer(REFCLSID clsid, const std::string& modulePath, const std::wstring& description);
// Removes the class's whole entry; S_OK also when it was not there; SELFREG_E_CLASS on a registry error.
HRESULT UnregisterInprocServer(REFCLSID clsid);
// The registered module path of a class; empty when the class is not registered.
std::string RegisteredServerPath(REFCLSID clsid);
// The absolute path of the shared object that holds `addressInModule` (a function of the caller's
// module); empty when it cannot be told.
std::string ModulePathOf(const void* addressInModule);

}  // namespace amcom
