// An admin request record; see CAdminRequest.h.
#include "family/propstore/CAdminRequest.h"

IMPLEMENT_SERIAL(CAdminRequest, DataStore, 1)

namespace {

// Yields 0 when the key is absent and when GetInt gives no positive result, so a stored 0 and a
// missing value look the same to callers.
int ReadInt(const DataStore& store, const wchar_t* key) {
  IDataStoreData* pValue = nullptr;
  int value = 0;
  POSITION pos = nullptr;
  if (!store.GetData(key, pValue) || pValue->GetInt(pos, value) <= 0) return 0;
  return value;
}

}  // namespace

CAdminRequest::CAdminRequest() = default;

// Stores the three integers under their keys; further values can be added afterwards as in any
// store.
CAdminRequest::CAdminRequest(int nRequestType, int nService, int nParam) {
  AddData(kRequestTypeKey, nRequestType);
  AddData(kServiceKey, nService);
  AddData(kParamKey, nParam);
}

CAdminRequest::~CAdminRequest() = default;

int CAdminRequest::GetRequestType() const { return ReadInt(*this, kRequestTypeKey); }

int CAdminRequest::GetService() const { return ReadInt(*this, kServiceKey); }
