// The parsed Content-Type value; see CContField.h.
#include "mimeletter/CContField.h"

#include <cstring>
#include <string_view>

IContField::~IContField() = default;

CContField::CContField() = default;
CContField::CContField(const CBufferEx<char>& text) : CBufferEx<char>(text) { ParseField(); }
CContField::CContField(const char* text) : CBufferEx<char>(text) { ParseField(); }
CContField::CContField(std::string_view text) : CBufferEx<char>(text) { ParseField(); }
CContField::CContField(const CContField& other) = default;

CContField& CContField::operator=(const CContField& other) {
  if (this == &other) return *this;
  CBufferEx<char>::operator=(other);
  m_nBoundOffset = other.m_nBoundOffset;
  m_nBoundStrLength = other.m_nBoundStrLength;
  m_Boundary = other.m_Boundary;
  m_bParsed = other.m_bParsed;
  m_nBoundStrOffset = other.m_nBoundStrOffset;
  m_BoundaryValue = other.m_BoundaryValue;
  return *this;
}

CContField::~CContField() = default;

CBufferEx<char> CContField::GetBoundary() {
  ParseField();
  return m_Boundary;
}

int CContField::GetBoundOffset() {
  ParseField();
  return m_nBoundOffset;
}

int CContField::GetBoundStrLength() {
  ParseField();
  return m_nBoundStrLength;
}

int CContField::GetBoundStrOffset() {
  ParseField();
  return m_nBoundStrOffset;
}

CBufferEx<char> CContField::GetBoundaryValue() {
  ParseField();
  return m_BoundaryValue;
}

namespace {
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether `word` (lower case) stands at `at` in `text`, without regard to (ASCII) case.
bool WordAt(std::string_view text, size_t at, std::string_view word) {
  if (at > text.size() || text.size() - at < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (LowerAscii(text[at + i]) != word[i]) return false;
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The value of an RFC 2231 parameter: the charset''language prefix dropped, %XX escapes decoded.
CBufferEx<char> DecodeExtendedValue(const CBufferEx<char>& value) {
  const int quotes = value.Find("''");
  const CBufferEx<char> encoded = quotes >= 0 ? value.Mid(quotes + 2) : value;
  CBufferEx<char> out;
  for (int i = 0; i < encoded.GetLength(); ++i) {
    const int high = i + 2 < encoded.GetLength() + 0 || i + 2 == encoded.GetLength() ? HexValue(encoded.GetAt(i + 1)) : -1;
    const int low = HexValue(encoded.GetAt(i + 2));
    if (encoded[i] == '%' && high >= 0 && low >= 0) {
      out.AppendChar(static_cast<char>(high * 16 + low));
      i += 2;
    } else {
      out.AppendChar(encoded[i]);
    }
  }
  return out;
}
}  // namespace

// Reads the characters after the parameter name with four states (before "=", after "=", inside a quoted value,
// inside an unquoted value). A name without "=" or value is no boundary.
void CContField::ParseField() {
  if (m_bParsed) return;
  m_bParsed = true;
  // Looked at without a lower-cased copy: most types are no multipart.
  const std::string_view text = View();
  if (!WordAt(text, 0, "multipart")) return;
  int word = -1;
  for (size_t at = 9; at + 8 <= text.size() && word < 0; ++at)
    if (WordAt(text, at, "boundary")) word = static_cast<int>(at);
  if (word < 0) return;
  const int length = GetLength();
  enum { BeforeEquals, AfterEquals, Quoted, Unquoted } state = BeforeEquals;
  // RFC 2231: "boundary*=" carries a charset and language in front of a percent-encoded value.
  const bool extended = GetAt(word + 8) == '*';
  int valueStart = -1;
  int valueEnd = -1;
  int pos = word + 8 + (extended ? 1 : 0);
  for (; pos < length; ++pos) {
    const char c = GetAt(pos);
    if (IsSpace(c) && state != Quoted) {
      if (state == Unquoted) {
        // Blanks inside an unquoted value end nothing; trailing ones are trimmed below.
      }
      continue;
    }
    if (state == BeforeEquals) {
      if (c == '=') state = AfterEquals;
      else if (c != ';') return;
    } else if (state == AfterEquals) {
      if (c == ';') continue;
      if (c == '"') {
        state = Quoted;
        valueStart = pos;
      } else {
        state = Unquoted;
        valueStart = pos;
      }
    } else if (state == Quoted) {
      if (c == '"') {
        valueEnd = pos;
        break;
      }
      if (c == ';') return;
    } else {
      if (c == ';') {
        valueEnd = pos;
        break;
      }
      if (c == '"') return;
    }
  }
  if (state == BeforeEquals || state == AfterEquals) return;
  if (state == Quoted && valueEnd < 0) return;  // an unterminated quote is no boundary
  CBufferEx<char> value;
  if (state == Quoted) {
    value = Mid(valueStart + 1, valueEnd - valueStart - 1);
    m_nBoundStrLength = length - (word + 1);
  } else {
    const int end = valueEnd < 0 ? length : valueEnd;
    value = Mid(valueStart, end - valueStart);
    value.TrimRight();
    m_nBoundStrLength = (valueEnd < 0 ? length : valueEnd) - (word + 1);
  }
  if (extended) value = DecodeExtendedValue(value);
  if (value.IsEmpty()) {
    m_nBoundStrLength = 0;
    return;
  }
  m_nBoundOffset = word + 1;
  m_nBoundStrOffset = valueStart;
  m_BoundaryValue = value;
  m_Boundary = "\r\n--";
  m_Boundary.Append(value);
}

int CContField::GetSimpleContentType(CBufferEx<char>& out) const {
  // Worked out on the text itself; only the type that is handed out is copied and lower-cased.
  std::string_view text = View();
  const auto space = [](char c) { return IsSpace(c) || c == '\v' || c == '\f'; };
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  if (text.empty()) {
    out.SetLength(0);
    return 1;
  }
  size_t end = text.find(';');
  if (end == std::string_view::npos || end < 1) end = text.find_first_of("\r\n\t ");
  const size_t slash = text.find('/');
  if (slash == std::string_view::npos || slash < 2 || slash >= text.size() - 1) {
    out.SetLength(0);
    return 0;
  }
  out = text.substr(0, end);
  for (int i = 0; i < out.GetLength(); ++i) out.SetAt(i, LowerAscii(out[i]));
  return 1;
}
