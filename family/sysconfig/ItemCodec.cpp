// The one-line item form and text helpers; see ItemCodec.h.
#include "family/sysconfig/ItemCodec.h"

#include <climits>

#include "family/sysconfig/ConfigException.h"
#include "platform/win/NameChars.h"

namespace sysconfig {

namespace {

[[noreturn]] void ThrowBadValue(const wchar_t* format, const std::wstring& text, const wchar_t* what) {
  throw ConfigException(ConfigException::INVALID_FORMAT, "UNKNOWN", 0, format, text.c_str(), what);
}

}  // namespace

// Each character is escaped on its own, so the order of the cases does not matter. {"a;b","c"}
// gives "a\;b;c". No fields and one empty field both give "".
std::wstring JoinFields(const std::vector<std::wstring>& fields) {
  std::wstring line;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i != 0) line += L';';
    for (wchar_t c : fields[i]) {
      switch (c) {
        case L'\\': line += L"\\\\"; break;
        case L';': line += L"\\;"; break;
        case L'\n': line += L"\\n"; break;
        case L'\r': line += L"\\r"; break;
        default: line += c;
      }
    }
  }
  return line;
}

// Starts with one field, so "" reads as one empty field and "a;" as two. Only an unescaped ';'
// splits.
std::vector<std::wstring> SplitFields(const std::wstring& line) {
  std::vector<std::wstring> fields(1);
  for (size_t i = 0; i < line.size(); ++i) {
    const wchar_t c = line[i];
    if (c == L';') {
      fields.emplace_back();
      continue;
    }
    // A '\' at the very end of the line has nothing to escape and is kept as a plain character.
    if (c != L'\\' || i + 1 == line.size()) {
      fields.back() += c;
      continue;
    }
    const wchar_t next = line[++i];
    switch (next) {
      case L'\\': fields.back() += L'\\'; break;
      case L';': fields.back() += L';'; break;
      case L'n': fields.back() += L'\n'; break;
      case L'r': fields.back() += L'\r'; break;
      // An unknown escape keeps both characters, so "\t" stays a backslash followed by t.
      default:
        fields.back() += L'\\';
        fields.back() += next;
    }
  }
  return fields;
}

std::wstring FormatUInt(unsigned int value) { return std::to_wstring(value); }

std::wstring FormatBool(bool value) { return value ? L"1" : L"0"; }

// Up to 10 digits are summed in 64 bits, so "4294967296" reaches the UINT_MAX check instead of
// wrapping. Signs and inner blanks are refused.
unsigned int ParseUInt(const std::wstring& text, const wchar_t* what) {
  const std::wstring t = Trim(text);
  if (t.empty() || t.size() > 10) ThrowBadValue(L"Invalid number '%s' for %s", t, what);
  unsigned long long value = 0;
  for (wchar_t c : t) {
    if (c < L'0' || c > L'9') ThrowBadValue(L"Invalid number '%s' for %s", t, what);
    value = value * 10 + static_cast<unsigned>(c - L'0');
  }
  if (value > UINT_MAX) ThrowBadValue(L"Number '%s' too large for %s", t, what);
  return static_cast<unsigned int>(value);
}

// Lowercased after trimming, so " TRUE " is accepted. Anything else ends in the noreturn throw.
bool ParseBool(const std::wstring& text, const wchar_t* what) {
  const std::wstring t = ToLower(Trim(text));
  if (t == L"1" || t == L"true") return true;
  if (t == L"0" || t == L"false") return false;
  ThrowBadValue(L"Invalid switch '%s' for %s", t, what);
}

void RequireFieldCount(const std::vector<std::wstring>& fields, size_t count, const wchar_t* what) {
  if (fields.size() != count) {
    throw ConfigException(ConfigException::INVALID_FORMAT, "UNKNOWN", 0, L"%s needs %d fields, not %d", what,
                          static_cast<int>(count), static_cast<int>(fields.size()));
  }
}

std::wstring ToLower(const std::wstring& text) {
  std::wstring out(text);
  for (wchar_t& c : out) c = namechars::ToLower(c);
  return out;
}

// The lengths are compared first. After that, each pair of characters is compared one by one
// through the same namechars lowering that ToLower uses.
bool EqualsNoCase(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (namechars::ToLower(a[i]) != namechars::ToLower(b[i])) return false;
  }
  return true;
}

// A text made only of blanks gives an empty string.
std::wstring Trim(const std::wstring& text) {
  const wchar_t* blanks = L" \t\r\n";
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::wstring::npos) return std::wstring();
  const size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

}  // namespace sysconfig
