// Typed configuration reads and module version text.
#include "monitor/DataStoreReaders.h"

#include <string>
#include <vector>

#include "family/propstore/IDataStore.h"
#include "family/propstore/IDataStoreData.h"
#include "family/sysconfig/StoredFolders.h"
#include "platform/afx/AfxList.h"
#include "platform/win/WinVersion.h"

namespace {

// Shared lookup: null for a null store or for a key the store does not hold, otherwise the store's
// value object.
const IDataStoreData* Value(const IDataStore* store, LPCWSTR key) {
  IDataStoreData* value = nullptr;
  if (store == nullptr || !store->GetData(key, value)) return nullptr;
  return value;
}

}  // namespace

// The default is set before the lookup, so a null store or an absent key leaves out at the
// default; a GetInt result above zero counts as read.
int ReadDataStoreInt(const IDataStore* store, LPCWSTR key, int& out, int defaultValue) {
  out = defaultValue;
  const IDataStoreData* value = Value(store, key);
  POSITION pos = nullptr;
  return value != nullptr && value->GetInt(pos, out) > 0 ? 1 : 0;
}

int ReadDataStoreString(const IDataStore* store, LPCWSTR key, CString& out, LPCWSTR defaultValue) {
  out = defaultValue;
  const IDataStoreData* value = Value(store, key);
  POSITION pos = nullptr;
  return value != nullptr && value->GetString(pos, out) > 0 ? 1 : 0;
}

// The text is recorded in folders even when the key is absent, so the default becomes the recorded
// text for StoredPath; the result only says whether the store had the value.
int ReadDataStorePath(const IDataStore* store, LPCWSTR key, CString& out, LPCWSTR defaultValue,
                      StoredFolders& folders, LPCWSTR recordAs) {
  CString stored;
  const int read = ReadDataStoreString(store, key, stored, defaultValue);
  // remember returns the folder named by the recorded text, and that folder becomes out.
  out = folders.remember(recordAs != nullptr ? recordAs : key, stored.GetStdString()).c_str();
  return read;
}

CString StoredPath(const StoredFolders& folders, LPCWSTR key, const CString& folder) {
  return folders.toStore(key, folder.GetStdString()).c_str();
}

int ReadDataStoreStringList(const IDataStore* store, LPCWSTR key, CStringList& out) {
  const IDataStoreData* value = Value(store, key);
  if (value == nullptr) return 0;
  POSITION pos = nullptr;
  CString text;
  if (value->GetString(pos, text) <= 0) return 0;
  out.AddTail(text);
  // The loop goes on while the reads leave pos non-null, so a value whose first read leaves pos
  // null yields exactly one string.
  while (pos != nullptr) {
    if (value->GetNextString(pos, text) <= 0) return 0;
    out.AddTail(text);
  }
  return 1;
}

int ReadDataStoreObject(const IDataStore* store, LPCWSTR key, const CRuntimeClass* expected, CObject*& out) {
  out = nullptr;
  const IDataStoreData* value = Value(store, key);
  POSITION pos = nullptr;
  return value != nullptr && value->GetObject(pos, expected, out) > 0 ? 1 : 0;
}

int GetFileVersionString(LPCWSTR modulePath, CString& out) {
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeW(modulePath, &handle);
  // A size of zero means the module has no readable version resource; out is not touched.
  if (size == 0) return 0;
  std::vector<unsigned char> block(size);
  if (!GetFileVersionInfoW(modulePath, handle, size, block.data())) return 0;
  LPVOID root = nullptr;
  UINT length = 0;
  // The length check refuses a root block shorter than VS_FIXEDFILEINFO before it is cast and
  // read.
  if (!VerQueryValueW(block.data(), L"\\", &root, &length) || length < sizeof(VS_FIXEDFILEINFO)) return 0;
  const auto* info = static_cast<const VS_FIXEDFILEINFO*>(root);
  out.Format(L"%d.%d.%d.%d", static_cast<int>(HIWORD(info->dwFileVersionMS)),
             static_cast<int>(LOWORD(info->dwFileVersionMS)), static_cast<int>(HIWORD(info->dwFileVersionLS)),
             static_cast<int>(LOWORD(info->dwFileVersionLS)));
  return 1;
}
