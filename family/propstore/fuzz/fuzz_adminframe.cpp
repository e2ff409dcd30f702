// libFuzzer target for the decoder of admin request frames (the bytes a console sends over the admin
// pipe). Beyond not crashing: bytes that decode re-encode to bytes that decode to the same encoding again,
// and the request's typed getters answer on whatever was decoded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "family/propstore/CAdminRequest.h"
#include "family/propstore/IDataStoreData.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CAdminRequest request;
  if (!request.SerializeFromBytes(data, size)) return 0;
  request.GetRequestType();
  request.GetService();
  IDataStoreData* param = nullptr;
  request.GetData(CAdminRequest::kParamKey, param);
  std::vector<BYTE> encoded;
  if (!request.SerializeToBytes(encoded)) return 0;  // an object value that cannot be written back
  CAdminRequest again;
  Check(again.SerializeFromBytes(encoded.data(), encoded.size()) != FALSE);
  Check(again.GetCount() == request.GetCount());
  std::vector<BYTE> reencoded;
  Check(again.SerializeToBytes(reencoded) != FALSE);
  Check(reencoded == encoded);
  return 0;
}
