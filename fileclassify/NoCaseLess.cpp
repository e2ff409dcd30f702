// Case-insensitive name handling shared by the table and the COM methods.
#include "fileclassify/NoCaseLess.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstdint>

namespace {

// Case mapping by Unicode alone: the maps ordered by these names must keep their order whatever LC_CTYPE the
// host process sets, before or after the table is loaded.
wchar_t Lower(wchar_t c) {
  return static_cast<uint32_t>(c) <= 0x10FFFF ? static_cast<wchar_t>(u_tolower(static_cast<UChar32>(c))) : c;
}

wchar_t Upper(wchar_t c) {
  return static_cast<uint32_t>(c) <= 0x10FFFF ? static_cast<wchar_t>(u_toupper(static_cast<UChar32>(c))) : c;
}

}  // namespace

bool NoCaseLess::operator()(const std::wstring& a, const std::wstring& b) const {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](wchar_t x, wchar_t y) { return Lower(x) < Lower(y); });
}

bool EqualNoCase(const std::wstring& a, const std::wstring& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](wchar_t x, wchar_t y) { return Lower(x) == Lower(y); });
}

std::wstring ToLowerText(std::wstring text) {
  for (wchar_t& c : text) c = Lower(c);
  return text;
}

std::wstring ToUpperText(std::wstring text) {
  for (wchar_t& c : text) c = Upper(c);
  return text;
}

std::wstring TrimText(const std::wstring& text) {
  const wchar_t* blanks = L" \t\r\n";
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::wstring::npos) return std::wstring();
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}
