// Letters, digits, white space and letter case judged by Unicode alone: names the system makes or checks (file names of the
// message model, queue and account names of the settings pages) must not depend on the LC_CTYPE of the process
// that loads it (the wide <cwctype> calls follow it; in the "C" locale no character above ASCII is a letter).
#pragma once

#include <cstdint>
#include <string_view>

#include <unicode/uchar.h>

namespace namechars {

// Whether a wide character holds a Unicode code point at all (wchar_t is 32 bits here).
constexpr bool IsCodePoint(wchar_t c) {
  return static_cast<uint32_t>(c) <= 0x10FFFF;
}

inline bool IsLetter(wchar_t c) { return IsCodePoint(c) && u_isalpha(static_cast<UChar32>(c)) != 0; }

inline bool IsLetterOrDigit(wchar_t c) { return IsCodePoint(c) && u_isalnum(static_cast<UChar32>(c)) != 0; }

inline bool IsWhiteSpace(wchar_t c) { return IsCodePoint(c) && u_isUWhiteSpace(static_cast<UChar32>(c)) != 0; }

// White space as the C library classes it under a UTF-8 locale, where text used to be trimmed: the no-break
// spaces (U+00A0, U+2007, U+202F) and U+0085 bind the text around them and are not blanks.
inline bool IsBlank(wchar_t c) {
  return IsCodePoint(c) && u_isWhitespace(static_cast<UChar32>(c)) != 0 && (c < 0x1C || c > 0x1F);
}

// Simple (one character to one) case mapping by Unicode's tables, so that names compared without regard
// to case match the same in every locale; a value that is no code point stays as it is.
inline wchar_t ToLower(wchar_t c) { return IsCodePoint(c) ? static_cast<wchar_t>(u_tolower(static_cast<UChar32>(c))) : c; }

inline wchar_t ToUpper(wchar_t c) { return IsCodePoint(c) ? static_cast<wchar_t>(u_toupper(static_cast<UChar32>(c))) : c; }

// Whether two names are equal but for letter case, by the simple mapping above.
inline bool EqualNoCase(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ToLower(a[i]) != ToLower(b[i])) return false;
  }
  return true;
}

// Case in ASCII alone, for words a protocol or a file format defines in ASCII (attribute types, keywords):
// a letter beyond ASCII never matches one of them, whatever the locale.
constexpr wchar_t ToLowerAscii(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + 32) : c; }

constexpr wchar_t ToUpperAscii(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - 32) : c; }

inline bool EqualNoCaseAscii(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ToLowerAscii(a[i]) != ToLowerAscii(b[i])) return false;
  }
  return true;
}

}  // namespace namechars
