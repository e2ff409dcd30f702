// Typed reads of configuration values with defaults, shared by the parameter classes and the settings
// pages, and the version text of a module for the administration page.
#pragma once

#include "platform/afx/CString.h"
#include "platform/win/WinTypes.h"

class CObject;
class CStringList;
class IDataStore;
class StoredFolders;
struct CRuntimeClass;

// out = defaultValue, then the store's value; 1 when a value was read, 0 for a null store, an absent key
// or a value of another kind.
int ReadDataStoreInt(const IDataStore* store, LPCWSTR key, int& out, int defaultValue);
int ReadDataStoreString(const IDataStore* store, LPCWSTR key, CString& out, LPCWSTR defaultValue);
// A folder setting: as ReadDataStoreString, with the text read recorded in `folders` under `recordAs` (else
// `key`) and `out` the folder it names, a leading "${AM_ROOT}" replaced by the installation root (the default
// configuration names its folders so). The writer stores StoredFolders::toStore of the folder.
int ReadDataStorePath(const IDataStore* store, LPCWSTR key, CString& out, LPCWSTR defaultValue,
                      StoredFolders& folders, LPCWSTR recordAs = nullptr);
// The text to store under `key` for a folder read with ReadDataStorePath: as read while unchanged.
CString StoredPath(const StoredFolders& folders, LPCWSTR key, const CString& folder);
// Appends every string of the value (callers empty the list first); 1 when all reads succeed, 0 when the
// value is absent or a read fails, the strings read so far staying appended.
int ReadDataStoreStringList(const IDataStore* store, LPCWSTR key, CStringList& out);
// out = null, then the value's object when it is of `expected` (or derived); still owned by the store.
int ReadDataStoreObject(const IDataStore* store, LPCWSTR key, const CRuntimeClass* expected, CObject*& out);

// "a.b.c.d" from the module's file version; 1 then, 0 (out unchanged) when the module has no version
// resource or its root block cannot be read.
int GetFileVersionString(LPCWSTR modulePath, CString& out);
