// The named-property store of one message or one part. A key it lacks may be supplied on demand by the data
// source that a plug-in registered with the message under that key; what the source adds stays in the store.
#pragma once

#include "family/propstore/DataStore.h"
#include "platform/win/WinTime.h"

class CAttachment;
class CMimeLetter2;

class CPropertyDataStore : public DataStore {
 public:
  explicit CPropertyDataStore(CAttachment* pParent);
  explicit CPropertyDataStore(CMimeLetter2* pParent);
  ~CPropertyDataStore() override;

  BOOL GetData(LPCWSTR key, IDataStoreData*& value) const override;

 private:
  CAttachment* m_pPart = nullptr;
  CMimeLetter2* m_pMessage = nullptr;
};

// The string or integer value of `key`, or the default; true when the value was read. A null store reads nothing.
bool ReadDataStoreString(const IDataStore* store, LPCWSTR key, CString& out, const CString& defaultValue);
bool ReadDataStoreInt(const IDataStore* store, LPCWSTR key, int& out, int defaultValue);
// Appends every text of the list value `key` to `out`; FALSE for a null store or value or a failing read.
BOOL ReadDataStoreStringList(const IDataStore* store, LPCWSTR key, CStringList& out);
// The automation date of `time`, TRUE only when it names that very moment: an impossible calendar date (30
// February) is refused instead of being rolled over. A null `date` raises _com_error(E_FAIL).
BOOL SystemTimeToCheckedDate(const SYSTEMTIME* time, DATE* date);
// The object stored under `key` when it is of `objectClass`; `out` stays `defaultObject` otherwise.
bool LookupStoredObject(const IDataStore* store, LPCWSTR key, const CRuntimeClass* objectClass, CObject*& out,
                        CObject* defaultObject);
