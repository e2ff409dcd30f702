// Configuration helpers the receive service shares: the configuration database's connection string, the
// database user's credentials, reading a boolean or a text list from a data store, and closing a session's
// message file.
#pragma once

#include <string>

class CStringList;
class IDataStore;
class amAsyncSocketConnection;

// "DSN=<name>;" followed by "UID=...;PWD=...;" when the registry holds a database user; either may be missing.
std::wstring GetConfigConnectionString();
// The same from given parts (the registry-free core, used by the one above).
std::wstring MakeConfigConnectionString(const std::wstring& dsn, const std::wstring& credentials);
std::wstring GetODBCCredentialString();
bool GetSQLUserCredentials(std::wstring& user, std::wstring& password);
// out = default; true only when the value exists and reads as a boolean.
bool ReadDataStoreBool(IDataStore* store, const wchar_t* key, bool& out, bool defaultValue);
// Appends the value's texts to `list` (not emptied first); false when missing or a read fails.
bool ReadDataStoreStringList(IDataStore* store, const wchar_t* key, CStringList& list);
void CloseMessageFileIfOpen(amAsyncSocketConnection& connection);
