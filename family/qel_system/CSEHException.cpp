// Structured-exception classes and the per-thread translator; see CSEHException.h.
#include "family/qel_system/CSEHException.h"

#include <cstdio>
#include <cstdlib>
#include <execinfo.h>

namespace {

// Windows keeps the translator per thread; so do we.
thread_local SE_TRANSLATOR_FUNCTION t_translator = nullptr;

// The limit includes the constructor's own frame, so a trace keeps at most 31 callers.
constexpr int kMaxFrames = 32;

}  // namespace

CSEStackTrace::CSEStackTrace() {
  void* frames[kMaxFrames];
  int count = ::backtrace(frames, kMaxFrames);
  // The first frame is this constructor itself.
  if (count > 1) m_frames.assign(frames + 1, frames + count);
}

std::string CSEStackTrace::GetText() const {
  std::string text;
  if (m_frames.empty()) return text;
  // backtrace_symbols returns one block, which is freed once below. When it answers null, each
  // frame is written as its raw address with %p.
  char** symbols = ::backtrace_symbols(m_frames.data(), static_cast<int>(m_frames.size()));
  for (size_t i = 0; i < m_frames.size(); ++i) {
    if (symbols != nullptr) {
      text += symbols[i];
    } else {
      char address[32];
      std::snprintf(address, sizeof address, "%p", m_frames[i]);
      text += address;
    }
    text += '\n';
  }
  std::free(symbols);
  return text;
}

CSEHException::CSEHException(DWORD code, std::string text)
    : m_code(code), m_text(text.empty() ? DescribeCode(code) : std::move(text)) {}

bool CSEHException::IsRecoverableCode(DWORD code) {
  switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_OVERFLOW:
    case EXCEPTION_FLT_UNDERFLOW: return true;
    default: return false;
  }
}

std::string CSEHException::DescribeCode(DWORD code) {
  const char* name = nullptr;
  switch (code) {
    case EXCEPTION_ACCESS_VIOLATION: name = "Access violation"; break;
    case EXCEPTION_INT_DIVIDE_BY_ZERO: name = "Integer divide by zero"; break;
    case EXCEPTION_FLT_DIVIDE_BY_ZERO: name = "Floating-point divide by zero"; break;
    case EXCEPTION_FLT_OVERFLOW: name = "Floating-point overflow"; break;
    case EXCEPTION_FLT_UNDERFLOW: name = "Floating-point underflow"; break;
    case EXCEPTION_STACK_OVERFLOW: name = "Stack overflow"; break;
    default: break;
  }
  // 64 bytes hold the longest result: the 29-character divide-by-zero name plus " (0x" and eight
  // hex digits and ")".
  char text[64];
  if (name != nullptr) {
    std::snprintf(text, sizeof text, "%s (0x%08X)", name, code);
  } else {
    std::snprintf(text, sizeof text, "Structured exception 0x%08X", code);
  }
  return text;
}

// Translate never returns. Stack overflow and any code not listed in IsRecoverableCode throw the
// unrecoverable class, and the pointers argument is ignored.
void CSEHException::Translate(unsigned int code, SEExceptionPointers*) {
  if (IsRecoverableCode(code)) throw CRecoverableSEHException(code);
  throw CUnrecoverableSEHException(code);
}

SE_TRANSLATOR_FUNCTION SetSETranslator(SE_TRANSLATOR_FUNCTION translator) {
  // The swap touches only this thread's t_translator; other threads keep theirs.
  SE_TRANSLATOR_FUNCTION previous = t_translator;
  t_translator = translator;
  return previous;
}

void RaiseStructuredException(DWORD code) {
  if (t_translator != nullptr) t_translator(code, nullptr);
  // This call is reached only when no translator is installed or the installed one returned. It
  // always throws, which keeps the function [[noreturn]].
  CSEHException::Translate(code, nullptr);
}
