// Configuration helpers shared by the receive service.
#include "receiveservice/base/ConfigHelpers.h"

#include "family/propstore/IDataStore.h"
#include "family/propstore/IDataStoreData.h"
#include "platform/afx/AfxList.h"

bool ReadDataStoreBool(IDataStore* store, const wchar_t* key, bool& out, bool defaultValue) {
  // Set first, so every false return leaves the default in place.
  out = defaultValue;
  if (store == nullptr) return false;
  IDataStoreData* value = nullptr;
  if (!store->GetData(key, value) || value == nullptr) return false;
  POSITION pos = nullptr;
  bool read = false;
  // A result of zero or less from GetBool is taken as a failed read.
  if (value->GetBool(pos, read) <= 0) return false;
  out = read;
  return true;
}

bool ReadDataStoreStringList(IDataStore* store, const wchar_t* key, CStringList& list) {
  if (store == nullptr) return false;
  IDataStoreData* value = nullptr;
  if (!store->GetData(key, value) || value == nullptr) return false;
  POSITION pos = nullptr;
  CString text;
  // The first read advances `pos`, and the loop reads until `pos` comes back null.
  if (value->GetString(pos, text) <= 0) return false;
  list.AddTail(text);
  while (pos != nullptr) {
    // A failed read part way returns false, but the texts already appended stay in `list`.
    if (value->GetNextString(pos, text) <= 0) return false;
    list.AddTail(text);
  }
  return true;
}
