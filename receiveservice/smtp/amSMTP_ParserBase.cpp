// The parser base: input buffer, session numbers and the session transcript.
#include "receiveservice/smtp/amSMTP_ParserBase.h"

#include <mutex>

#include "family/qelplatform/Tracer.h"
#include "platform/win/CodePage.h"

namespace {

// Session numbers are process-wide by nature: they tell the sessions of one run apart in the trace.
int NextSessionNumber() {
  static std::mutex mutex;
  static int next = 0;
  std::lock_guard<std::mutex> lock(mutex);
  return next++;
}

}  // namespace

amSMTP_ParserBase::amSMTP_ParserBase() : sessionNumber(NextSessionNumber()) {}

amSMTP_ParserBase::~amSMTP_ParserBase() = default;

void amSMTP_ParserBase::AddReceivedData(const char* bytes, unsigned count) {
  if (count != 0 && bytes != nullptr) input.Append(bytes, static_cast<int>(count));
  ParseInput();
}

void amSMTP_ParserBase::TraceSessionLine(const char* bytes, unsigned length, bool incoming) const {
  if (!Tracer::GetInstance().IsLevelEnabled(Tracer::kLevelSession)) return;
  std::wstring entry = L"SMTP SESSION " + std::to_wstring(sessionNumber) + (incoming ? L" <- " : L" -> ");
  entry += amwin::NarrowToWide(std::string_view(bytes, length));
  Tracer::TraceLocation(L"%s", entry.c_str());
}

void amSMTP_ParserBase::TraceSessionError(const std::wstring& text) const {
  if (!Tracer::GetInstance().IsLevelEnabled(Tracer::kLevelSession)) return;
  std::wstring entry = L"SMTP SESSION ERROR " + std::to_wstring(sessionNumber) + L" <- " + text;
  Tracer::TraceError(L"%s", entry.c_str());
}
