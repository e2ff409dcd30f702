// Errors of the lower layers, handed to the program's trace log; see ErrorTrace.h.
#include "platform/win/ErrorTrace.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/win/Utf8.h"
#include "platform/win/WinFormat.h"

namespace amwin {

namespace {
std::atomic<ErrorTraceSink> g_sink{nullptr};
}  // namespace

void SetErrorTraceSink(ErrorTraceSink sink) { g_sink.store(sink, std::memory_order_release); }

void TraceError(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  const std::wstring text = FormatV(format, args);
  va_end(args);
  if (ErrorTraceSink sink = g_sink.load(std::memory_order_acquire)) {
    sink(text);
    return;
  }
  std::fputs(ToUtf8(text).c_str(), stderr);
}

}  // namespace amwin
