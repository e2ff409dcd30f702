// The directory subsection's values and their defaults.
#include "family/qelregistry/LDAPRegistry.h"

#include <string>

#include "family/qelregistry/QELRegistryRoot.h"

// The key is the server section's LDAP subkey, joined with a backslash.
LDAPRegistry::LDAPRegistry()
    : RegistryBase(std::wstring(qelreg::kServerSection) + L"\\" + qelreg::kLDAPSubKey, HKEY_LOCAL_MACHINE) {}

bool LDAPRegistry::getCacheThreadComplete() const { return readBool(L"CacheThreadComplete", false); }

// The switch is staged as DWORD 1 or 0 rather than written here, and readBool reads the same value
// back.
void LDAPRegistry::setCacheThreadComplete(bool complete) { stageDWORD(L"CacheThreadComplete", complete ? 1 : 0); }

// An empty default lets the connection use the system's trust store.
std::wstring LDAPRegistry::getCACertFile() const { return readString(L"CACertFile", L""); }
