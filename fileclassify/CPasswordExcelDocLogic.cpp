// The BIFF record walk of the Workbook stream. An encrypted workbook carries the file-password record
// (0x002F) and the bodies after it are encrypted, so the protection record (0x0012) is neither needed nor
// readable: the record alone decides, and the protection flag is traced when it can be read.
#include "fileclassify/CPasswordExcelDocLogic.h"

#include <vector>

#include "family/qelplatform/Tracer.h"

namespace {

constexpr unsigned kProtection = 0x0012;
constexpr unsigned kFilePassword = 0x002F;
constexpr uint32_t kLongestBody = 8000;

void TraceReadFailure() {
  Tracer::TraceError(L"ERROR : Read stream failed in CPasswordExcelDocLogic::ParseExcelRecords( IStream *pStream )\n");
}

}  // namespace

bool CPasswordExcelDocLogic::ParseExcelRecords(IStream* stream) {
  STATSTG stat{};
  if (FAILED(stream->Stat(&stat, STATFLAG_NONAME))) {
    Tracer::TraceError(
        L"ERROR : IStream->Stat() failed in CPasswordExcelDocLogic::ParseExcelRecords( IStream *pStream )\n");
    return false;
  }
  const uint64_t size = stat.cbSize.QuadPart;
  uint64_t position = 0;
  bool filePassword = false;
  std::vector<uint8_t> body(kLongestBody);
  while (position + 4 <= size) {
    uint8_t header[4];
    ULONG read = 0;
    if (FAILED(stream->Read(header, sizeof(header), &read)) || read != sizeof(header)) {
      TraceReadFailure();
      return filePassword;
    }
    const unsigned type = header[0] | (header[1] << 8);
    const uint32_t length = header[2] | (header[3] << 8);
    position += 4 + length;
    if (length > kLongestBody || length == 0) {
      LARGE_INTEGER skip{};
      skip.QuadPart = length;
      if (FAILED(stream->Seek(skip, STREAM_SEEK_CUR, nullptr))) return filePassword;
      continue;
    }
    if (FAILED(stream->Read(body.data(), length, &read)) || read != length) {
      TraceReadFailure();
      return filePassword;
    }
    if (type == kProtection && length >= 2) {
      Tracer::TraceLocation(L"** Protection flag = %u\n", static_cast<unsigned>(body[0] | (body[1] << 8)));
    } else if (type == kFilePassword) {
      const unsigned long word = length >= 4 ? body[0] | (body[1] << 8) | (body[2] << 16) | (body[3] << 24) : 0;
      Tracer::TraceLocation(L"** Filepass = %lu\n", word);
      filePassword = true;
    }
  }
  return filePassword;
}

BOOL CPasswordExcelDocLogic::RunLogic(const wchar_t* /*fileName*/, IStorage* storage, const uint8_t* /*head*/,
                                      int32_t /*headLength*/, int32_t /*fileId*/) {
  if (storage == nullptr) return FALSE;
  amcom::ComPtr<IStream> stream = OpenStreamAtStart(storage, L"Workbook", L"CPasswordExcelDocLogic");
  if (!stream) return FALSE;
  return ParseExcelRecords(stream.Get()) ? TRUE : FALSE;
}
