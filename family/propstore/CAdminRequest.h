// An admin request to a running service: a data store holding "RequestType" (the request code),
// "Service" (the first integer: the service addressed) and "Param" (the second integer). Further values
// may be added like in any store; on the wire it is a plain DataStore.
#pragma once

#include "family/propstore/DataStore.h"

class CAdminRequest : public DataStore {
  DECLARE_SERIAL(CAdminRequest)

 public:
  static constexpr const wchar_t* kRequestTypeKey = L"RequestType";
  static constexpr const wchar_t* kServiceKey = L"Service";
  static constexpr const wchar_t* kParamKey = L"Param";
  // The console log request (code 41) names its service by the service type plus this offset.
  static constexpr int kConsoleLogServiceOffset = 4;

  // An empty request, for creation by class name.
  CAdminRequest();
  CAdminRequest(int nRequestType, int nService, int nParam);
  ~CAdminRequest() override;

  // The integer values; 0 when absent or of another type.
  int GetRequestType() const;
  int GetService() const;
};
