// The answer to an admin request; see CAdminResponse.h.
#include "family/propstore/CAdminResponse.h"

#include "family/propstore/amDataStorePipeLogicFactory.h"
#include "platform/afx/AfxList.h"

IMPLEMENT_SERIAL(CAdminResponse, DataStore, 1)

namespace {

int ReadInt(const DataStore& store, const wchar_t* key) {
  IDataStoreData* pValue = nullptr;
  int value = 0;
  POSITION pos = nullptr;
  if (!store.GetData(key, pValue) || pValue->GetInt(pos, value) <= 0) return 0;
  return value;
}

}  // namespace

CAdminResponse::CAdminResponse() = default;

CAdminResponse::~CAdminResponse() = default;

int CAdminResponse::GetResponseType() const { return ReadInt(*this, kResponseTypeKey); }

int CAdminResponse::GetService() const { return ReadInt(*this, kServiceKey); }

// value is written only by GetInt; a null POSITION reads the first item.
BOOL CAdminResponse::GetParam(int& value) const {
  IDataStoreData* pValue = nullptr;
  POSITION pos = nullptr;
  return GetData(kParamKey, pValue) && pValue->GetInt(pos, value) > 0;
}

BOOL CAdminResponse::GetParam(CStringList& list) const {
  IDataStoreData* pValue = nullptr;
  // Only a string-typed "Param" qualifies; the list is not cleared, and items that ItemString
  // refuses are skipped, so TRUE may come back with nothing appended.
  if (!GetData(kParamKey, pValue) || pValue->GetType() != IDataStoreData::dtString) return FALSE;
  CString text;
  for (int i = 0; i < pValue->GetCount(); ++i) {
    if (pValue->ItemString(i, text)) list.AddTail(text);
  }
  return TRUE;
}

// A null result covers a missing "Param", a value that is not an object and an object that
// GetObject does not accept for pExpected.
CObject* CAdminResponse::GetParamObject(const CRuntimeClass* pExpected) const {
  IDataStoreData* pValue = nullptr;
  CObject* pObject = nullptr;
  POSITION pos = nullptr;
  if (!GetData(kParamKey, pValue) || pValue->GetObject(pos, pExpected, pObject) <= 0) return nullptr;
  return pObject;
}

BOOL CAdminResponse::GetPipeError(DWORD& error) const {
  // The type check comes first so that an absent or non-integer "PipeError" returns FALSE with
  // error untouched; ReadInt's fallback of 0 is never reported as an error number.
  if (GetDataType(amDataStorePipeLogicFactory::kErrorKey) != IDataStoreData::dtInteger) return FALSE;
  error = static_cast<DWORD>(ReadInt(*this, amDataStorePipeLogicFactory::kErrorKey));
  return TRUE;
}
