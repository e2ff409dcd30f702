// The data-store pipe request handler base and the admin answer; see amDataStorePipeRequestHandlerAbs.h.
#include "family/propstore/amDataStorePipeRequestHandlerAbs.h"

#include <memory>

#include "family/propstore/CAdminResponse.h"
#include "family/propstore/DataStore.h"
#include "platform/afx/AfxList.h"

namespace {

// The checks short-circuit: Service is not written when ResponseType cannot be stored.
BOOL SetHeader(DataStore& response, int nResponseType, int nService) {
  return response.SetData(CAdminResponse::kResponseTypeKey, nResponseType) &&
         response.SetData(CAdminResponse::kServiceKey, nService);
}

}  // namespace

amDataStorePipeRequestHandlerAbs::~amDataStorePipeRequestHandlerAbs() = default;

BOOL amDataStorePipeRequestHandlerAbs::DoAdminResponse(DataStore& response, int nResponseType, int nService,
                                                       int nParam) {
  return SetHeader(response, nResponseType, nService) && response.SetData(CAdminResponse::kParamKey, nParam);
}

BOOL amDataStorePipeRequestHandlerAbs::DoAdminResponse(DataStore& response, int nResponseType, int nService,
                                                       CObject* pParam) {
  // pParam is owned from entry, so a null pointer or a failed header deletes it. release() hands
  // it on only at the final SetData.
  std::unique_ptr<CObject> owned(pParam);
  if (owned == nullptr || !SetHeader(response, nResponseType, nService)) return FALSE;
  return response.SetData(CAdminResponse::kParamKey, owned.release());
}

BOOL amDataStorePipeRequestHandlerAbs::DoAdminResponse(DataStore& response, int nResponseType, int nService,
                                                       const CStringList& param) {
  return SetHeader(response, nResponseType, nService) && response.SetData(CAdminResponse::kParamKey, param);
}
