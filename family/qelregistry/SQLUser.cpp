// The database login's values.
#include "family/qelregistry/SQLUser.h"

#include "family/qelregistry/QELRegistryRoot.h"

// Nothing in this class stages a value, so write() on it returns true at once without opening the
// key.
SQLUser::SQLUser() : RegistryBase(qelreg::kSqlUserSection, HKEY_LOCAL_MACHINE) {}

std::wstring SQLUser::getUsername() const { return readString(L"UserName", std::wstring()); }

// Returned as stored; any decoding of the text is up to the caller.
std::wstring SQLUser::getRC2Key() const { return readString(L"Key", std::wstring()); }

std::wstring SQLUser::getPassword() const { return readString(L"PassWord", std::wstring()); }
