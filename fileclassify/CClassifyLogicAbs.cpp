// The check factory and the head pattern scan.
#include "fileclassify/CClassifyLogicAbs.h"

#include <cstring>

#include "family/qelplatform/Tracer.h"
#include "fileclassify/CHTMLAppLogic.h"
#include "fileclassify/CJavaScriptLogic.h"
#include "fileclassify/CPasswordExcelDocLogic.h"
#include "fileclassify/CPasswordPdfDocLogic.h"
#include "fileclassify/CPasswordWordDocLogic.h"
#include "fileclassify/CVBAExcelDocLogic.h"
#include "fileclassify/CVBAWordDocLogic.h"
#include "fileclassify/NoCaseLess.h"

// Names are compared without regard to case in a fixed order, so "jscript" also gives the
// JavaScript check. A name matching none gives null, which callers must treat as having no check.
// Only the PDF password check receives the engine.
std::unique_ptr<CClassifyLogicAbs> CClassifyLogicAbs::Create(const std::wstring& name, IFileDecompEngine* engine) {
  if (EqualNoCase(name, L"CPasswordWordDocLogic")) return std::make_unique<CPasswordWordDocLogic>();
  if (EqualNoCase(name, L"CPasswordExcelDocLogic")) return std::make_unique<CPasswordExcelDocLogic>();
  if (EqualNoCase(name, L"CVBAWordDocLogic")) return std::make_unique<CVBAWordDocLogic>();
  if (EqualNoCase(name, L"CVBAExcelDocLogic")) return std::make_unique<CVBAExcelDocLogic>();
  if (EqualNoCase(name, L"JScript")) return std::make_unique<CJavaScriptLogic>();
  if (EqualNoCase(name, L"HTMLApp")) return std::make_unique<CHTMLAppLogic>();
  if (EqualNoCase(name, L"CPasswordPdfDocLogic")) return std::make_unique<CPasswordPdfDocLogic>(engine);
  return nullptr;
}

// `lower` and `upper` must have the same length, since only `lower` is measured. For example, the
// head "<hta:\napplication " matches "<hta:application ". After "<hta:" is matched, '\n' fails
// against 'a', but the match has started, so it is skipped. A blank that equals the next pattern
// character is matched first, because that branch is tested before the skip.
bool CClassifyLogicAbs::HeadHoldsPattern(const uint8_t* head, int32_t headLength, const char* lower,
                                         const char* upper) {
  const size_t length = std::strlen(lower);
  size_t matched = 0;
  // A null head is treated like an empty one: the loop never runs and the result is false.
  for (int32_t i = 0; i < headLength && head != nullptr; ++i) {
    const char c = static_cast<char>(head[i]);
    if (c == lower[matched] || c == upper[matched]) {
      if (++matched == length) return true;
    } else if (matched > 0 && (c == '\t' || c == '\r' || c == '\n' || c == ' ')) {
      continue;
    } else {
      // A mismatch starts over; the character may itself begin the pattern.
      matched = (c == lower[0] || c == upper[0]) ? 1 : 0;
    }
  }
  // A match still unfinished when the head runs out counts as no match.
  return false;
}

amcom::ComPtr<IStream> CClassifyLogicAbs::OpenStreamAtStart(IStorage* storage, const wchar_t* name,
                                                            const wchar_t* className) {
  amcom::ComPtr<IStream> stream;
  const wchar_t* failed = nullptr;
  LARGE_INTEGER start{};
  // `failed` records which step went wrong, so that one trace line names it. The Seek to offset 0
  // positions a freshly opened stream at its start.
  if (FAILED(storage->OpenStream(name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, stream.Out()))) {
    failed = L"Open";
  } else if (FAILED(stream->Seek(start, STREAM_SEEK_SET, nullptr))) {
    failed = L"Seek";
  }
  // On failure, any stream already opened is dropped and an empty pointer is returned, so callers
  // test with !stream.
  if (failed == nullptr) return stream;
  Tracer::TraceError(L"ERROR : %s stream failed in %s::RunLogic( LPCTSTR szFileName , IStorage *pStorage )\n", failed,
                     className);
  return amcom::ComPtr<IStream>();
}
