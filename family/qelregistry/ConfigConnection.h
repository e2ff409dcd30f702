// The connection string of the configuration store as the registry gives it: the SMTP section's data
// source and the database user whose password is kept RC2-enciphered in the SqlUser section.
#pragma once

#include <string>

// "DSN=<name>;" followed by "UID=...;PWD=...;" when the registry holds a database user; either may be missing.
std::wstring GetConfigConnectionString();
// The same from given parts (the registry-free core, used by the one above).
std::wstring MakeConfigConnectionString(const std::wstring& dsn, const std::wstring& credentials);
// "UID=...;PWD=...;" of the database user; empty when there is none.
std::wstring GetODBCCredentialString();
// False when the registry holds no user or no key for its password.
bool GetSQLUserCredentials(std::wstring& user, std::wstring& password);
