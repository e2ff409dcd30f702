// Registration of in-process servers: what a server's DllRegisterServer and DllUnregisterServer do.
// The entry is HKEY_CLASSES_ROOT\CLSID\{CLSID} (default value = description) with the subkey
// InprocServer32 (default value = module path, "ThreadingModel" = "Both").
#pragma once

#include <string>

#include "platform/win/Guid.h"
#include "platform/win/WinTypes.h"

namespace amcom {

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
