// Short dates by ICU's locale data: the glibc locales a host has installed do not decide what a user sees.
#include "platform/win/ShortDate.h"

#include <unicode/udat.h>
#include <unicode/utf16.h>

#include <cstdlib>
#include <memory>

namespace {

using Format = std::unique_ptr<UDateFormat, decltype(&udat_close)>;

std::string IcuLocale(const std::string& posix) {
  std::string id = posix.substr(0, posix.find_first_of(".@"));
  return id.empty() || id == "C" || id == "POSIX" ? "en_US" : id;
}

// A two-letter year pattern ("yy") becomes the full year; quoted text is left alone.
std::u16string WithFullYear(const std::u16string& pattern) {
  std::u16string out;
  bool quoted = false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char16_t c = pattern[i];
    if (c == u'\'') quoted = !quoted;
    if (!quoted && c == u'y') {
      size_t run = pattern.find_first_not_of(u'y', i);
      if (run == std::u16string::npos) run = pattern.size();
      out += run - i == 2 ? u"y" : pattern.substr(i, run - i);
      i = run - 1;
      continue;
    }
    out += c;
  }
  return out;
}

std::wstring Wide(const std::u16string& text) {
  std::wstring out;
  for (size_t i = 0; i < text.size();) {
    UChar32 c;
    U16_NEXT(text.data(), i, text.size(), c);
    out += static_cast<wchar_t>(c);
  }
  return out;
}

}  // namespace

namespace amwin {

std::string UserTimeLocale() {
  for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return std::string();
}

std::wstring FormatShortDate(const SYSTEMTIME& date, const std::string& locale) {
  SYSTEMTIME day = date;
  day.wHour = day.wMinute = day.wSecond = day.wMilliseconds = 0;
  FILETIME ft;
  if (!SystemTimeToFileTime(&day, &ft)) return std::wstring();
  const UDate when = static_cast<UDate>(TimeTFromFileTime(ft)) * 1000.0;
  UErrorCode status = U_ZERO_ERROR;
  // The date is a calendar day already: formatting it in GMT keeps the zone from moving it.
  Format format(udat_open(UDAT_NONE, UDAT_SHORT, IcuLocale(locale).c_str(), u"GMT", -1, nullptr, 0, &status),
                &udat_close);
  if (U_FAILURE(status)) return std::wstring();
  char16_t buffer[128];
  int32_t length = udat_toPattern(format.get(), false, buffer, 128, &status);
  if (U_FAILURE(status) || length >= 128) return std::wstring();
  const std::u16string pattern = WithFullYear(std::u16string(buffer, static_cast<size_t>(length)));
  udat_applyPattern(format.get(), false, pattern.data(), static_cast<int32_t>(pattern.size()));
  length = udat_format(format.get(), when, buffer, 128, nullptr, &status);
  if (U_FAILURE(status) || length >= 128) return std::wstring();
  return Wide(std::u16string(buffer, static_cast<size_t>(length)));
}

}  // namespace amwin
