// The base exception; see Exception.h.
#include "family/qelplatform/Exception.h"

#include "platform/win/Utf8.h"
#include "platform/win/WinFormat.h"

namespace {

// The text as it must appear after a printf pass: every '%' doubled.
std::wstring EscapePercent(const std::wstring& text) {
  std::wstring out;
  for (wchar_t c : text) {
    out += c;
    if (c == L'%') out += L'%';
  }
  return out;
}

}  // namespace

Exception::Exception(int error, const char* file, int line)
    : error_(error), file_(file != nullptr ? file : ""), line_(line) {}

Exception::Exception(int error, const char* file, int line, const wchar_t* format, ...) : Exception(error, file, line) {
  va_list args;
  va_start(args, format);
  setDetailV(format, args);
  va_end(args);
}

Exception::~Exception() = default;

void Exception::setDetailV(const wchar_t* format, va_list args) {
  // The position goes in as plain text: a '%' in a file name must not read an argument.
  const std::wstring joined = std::wstring(format != nullptr ? format : L"") + L" at " +
                              EscapePercent(amwin::FromUtf8(file_)) + L", " + std::to_wstring(line_);
  detail_ = amwin::FormatV(joined.c_str(), args);
}

Exception* Exception::clone() const { return new Exception(*this); }

std::wstring Exception::toString() const { return detail_; }

std::wstring Exception::type() const { return L"Exception"; }

std::wstring Exception::errorAsString() const { return std::to_wstring(error_); }
