// Configuration helpers the receive service shares: reading a boolean or a text list from a data store (the
// store's connection string is qelregistry's ConfigConnection.h).
#pragma once

class CStringList;
class IDataStore;

// out = default; true only when the value exists and reads as a boolean.
bool ReadDataStoreBool(IDataStore* store, const wchar_t* key, bool& out, bool defaultValue);
// Appends the value's texts to `list` (not emptied first); false when missing or a read fails.
bool ReadDataStoreStringList(IDataStore* store, const wchar_t* key, CStringList& list);
