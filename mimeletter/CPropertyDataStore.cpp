// The property store of messages and parts; see CPropertyDataStore.h.
#include "mimeletter/CPropertyDataStore.h"

#include "family/qelplatform/Tracer.h"
#include "mimeletter/CAttachment.h"
#include "mimeletter/CMimeLetter2.h"
#include "mimeletter/IPropertyDataSource.h"
#include "platform/afx/AfxList.h"
#include "platform/com/ComError.h"

IPropertyDataSource::~IPropertyDataSource() = default;

// Only m_pPart is set here; m_pMessage keeps its nullptr default, which is how GetData tells a
// part's store from a message's.
CPropertyDataStore::CPropertyDataStore(CAttachment* pParent) : m_pPart(pParent) {
  if (pParent == nullptr) Tracer::Assert("pParent", "PropertyDataStore", 35);
}

CPropertyDataStore::CPropertyDataStore(CMimeLetter2* pParent) : m_pMessage(pParent) {
  if (pParent == nullptr) Tracer::Assert("pParent", "PropertyDataStore", 41);
}

CPropertyDataStore::~CPropertyDataStore() = default;

// A key found locally is returned at once. On a miss, the source registered under that key with
// the owning message (for a part, the message reached through the part) is asked to fill this
// store, and the local lookup is repeated. A source that reports success without adding the key
// still yields FALSE.
BOOL CPropertyDataStore::GetData(LPCWSTR key, IDataStoreData*& value) const {
  if (DataStore::GetData(key, value)) return TRUE;
  // The source writes into this store from inside a const lookup, so it is handed a non-const
  // pointer.
  auto* self = const_cast<CPropertyDataStore*>(this);
  if (m_pPart != nullptr) {
    CMimeLetter2* message = m_pPart->GetMimeLetterPtr();
    IPropertyDataSource* source = message != nullptr ? message->GetDataSource(key) : nullptr;
    if (source != nullptr && source->SupplyPartData(m_pPart, self)) return DataStore::GetData(key, value);
  } else if (m_pMessage != nullptr) {
    IPropertyDataSource* source = m_pMessage->GetDataSource(key);
    if (source != nullptr && source->SupplyMessageData(m_pMessage, self)) return DataStore::GetData(key, value);
  }
  return FALSE;
}

// `out` takes the default before any check, so every false return leaves it at the default; a
// GetString result of zero or less counts as a failed read.
bool ReadDataStoreString(const IDataStore* store, LPCWSTR key, CString& out, const CString& defaultValue) {
  out = defaultValue;
  IDataStoreData* value = nullptr;
  if (store == nullptr || !store->GetData(key, value) || value == nullptr) return false;
  POSITION pos = nullptr;
  CString text;
  if (value->GetString(pos, text) <= 0) return false;
  out = text;
  return true;
}

bool ReadDataStoreInt(const IDataStore* store, LPCWSTR key, int& out, int defaultValue) {
  out = defaultValue;
  IDataStoreData* value = nullptr;
  if (store == nullptr || !store->GetData(key, value) || value == nullptr) return false;
  POSITION pos = nullptr;
  int number = 0;
  if (value->GetInt(pos, number) <= 0) return false;
  out = number;
  return true;
}

// The POSITION starts null and is advanced by each read, and the list ends when it comes back
// null. A failing read returns FALSE but keeps the texts already appended to `out`.
BOOL ReadDataStoreStringList(const IDataStore* store, LPCWSTR key, CStringList& out) {
  IDataStoreData* value = nullptr;
  if (store == nullptr || !store->GetData(key, value) || value == nullptr) return FALSE;
  POSITION pos = nullptr;
  CString text;
  if (value->GetString(pos, text) <= 0) return FALSE;
  out.AddTail(text);
  while (pos != nullptr) {
    if (value->GetNextString(pos, text) <= 0) return FALSE;
    out.AddTail(text);
  }
  return TRUE;
}

BOOL SystemTimeToCheckedDate(const SYSTEMTIME* time, DATE* date) {
  if (date == nullptr) _com_issue_error(E_FAIL);
  // The time is converted and converted back, and only year through second are compared, so
  // milliseconds and the day of week never decide the result. When the round trip disagrees,
  // `*date` already holds the converted value while FALSE is returned.
  if (time == nullptr || !SystemTimeToVariantTime(time, date)) return FALSE;
  SYSTEMTIME back{};
  if (!VariantTimeToSystemTime(*date, &back)) return FALSE;
  return back.wYear == time->wYear && back.wMonth == time->wMonth && back.wDay == time->wDay &&
                 back.wHour == time->wHour && back.wMinute == time->wMinute && back.wSecond == time->wSecond
             ? TRUE
             : FALSE;
}

bool LookupStoredObject(const IDataStore* store, LPCWSTR key, const CRuntimeClass* objectClass, CObject*& out,
                        CObject* defaultObject) {
  out = defaultObject;
  if (store == nullptr) return false;
  IDataStoreData* entry = nullptr;
  if (!store->GetData(key, entry) || entry == nullptr) return false;
  POSITION pos = nullptr;
  CObject* found = nullptr;
  // Only a zero result from GetObject counts as failure; on any other result `found` becomes
  // `out`.
  if (entry->GetObject(pos, objectClass, found) == 0) return false;
  out = found;
  return true;
}
