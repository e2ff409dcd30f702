// Letters, digits and white space judged by Unicode alone: names the system makes or checks (file names of the
// message model, queue and account names of the settings pages) must not depend on the LC_CTYPE of the process
// that loads it (the wide <cwctype> calls follow it; in the "C" locale no character above ASCII is a letter).
#pragma once

#include <cstdint>

#include <unicode/uchar.h>

namespace namechars {

// Whether a wide character holds a Unicode code point at all (wchar_t is 32 bits here).
constexpr bool IsCodePoint(wchar_t c) {
  return static_cast<uint32_t>(c) <= 0x10FFFF;
}

inline bool IsLetter(wchar_t c) { return IsCodePoint(c) && u_isalpha(static_cast<UChar32>(c)) != 0; }

inline bool IsLetterOrDigit(wchar_t c) { return IsCodePoint(c) && u_isalnum(static_cast<UChar32>(c)) != 0; }

inline bool IsWhiteSpace(wchar_t c) { return IsCodePoint(c) && u_isUWhiteSpace(static_cast<UChar32>(c)) != 0; }

}  // namespace namechars
