// The answer to an admin request: a data store holding "ResponseType" and "Service" integers and "Param",
// an integer, a nested object or a string list. An answer the pipe itself made for a request it could not
// carry out holds "PipeError" (a Windows error number) and "PipeErrorText" instead.
#pragma once

#include "family/propstore/DataStore.h"

class CStringList;
struct CRuntimeClass;

class CAdminResponse : public DataStore {
  DECLARE_SERIAL(CAdminResponse)

 public:
  static constexpr const wchar_t* kResponseTypeKey = L"ResponseType";
  static constexpr const wchar_t* kServiceKey = L"Service";
  static constexpr const wchar_t* kParamKey = L"Param";

  CAdminResponse();
  ~CAdminResponse() override;

  // 0 when absent or of another type.
  int GetResponseType() const;
  int GetService() const;

  // The integer answer; FALSE (value unchanged) when "Param" is not an integer.
  BOOL GetParam(int& value) const;
  // The string-list answer, appended to list; FALSE when "Param" is not a string value.
  BOOL GetParam(CStringList& list) const;
  // The object answer when it is of pExpected (or derived; null accepts any class). Still owned by this
  // answer; null when "Param" holds no such object.
  CObject* GetParamObject(const CRuntimeClass* pExpected) const;

  // TRUE with the error number when this is an error answer of the pipe.
  BOOL GetPipeError(DWORD& error) const;
};
