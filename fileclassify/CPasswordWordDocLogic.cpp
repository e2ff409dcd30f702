// The Word encryption flag: bit 0x0100 of the 16-bit word at offset 10 of the WordDocument stream.
#include "fileclassify/CPasswordWordDocLogic.h"

#include "family/qelplatform/Tracer.h"

BOOL CPasswordWordDocLogic::RunLogic(const wchar_t* /*fileName*/, IStorage* storage, const uint8_t* /*head*/,
                                     int32_t /*headLength*/, int32_t /*fileId*/) {
  if (storage == nullptr) return FALSE;
  amcom::ComPtr<IStream> stream = OpenStreamAtStart(storage, L"WordDocument", L"CPasswordWordDocLogic");
  if (!stream) return FALSE;
  uint8_t header[24] = {};
  ULONG read = 0;
  if (FAILED(stream->Read(header, sizeof(header), &read)) || read < 12) {
    Tracer::TraceError(
        L"ERROR : Read stream failed in CPasswordWordDocLogic::RunLogic( LPCTSTR szFileName , IStorage *pStorage )\n");
    return FALSE;
  }
  const unsigned flags = header[10] | (header[11] << 8);
  return (flags & 0x0100) != 0;
}
