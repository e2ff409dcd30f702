// The parsed Content-Type value; see CContField.h.
#include "mimeletter/CContField.h"

#include <cstring>
#include <string_view>
#include <utility>

#include "mimeletter/ParameterName.h"
#include "mimeletter/TrimText.h"

IContField::~IContField() = default;

CContField::CContField() = default;
CContField::CContField(const CBufferEx<char>& text) : CBufferEx<char>(text) { ParseField(); }
CContField::CContField(const char* text) : CBufferEx<char>(text) { ParseField(); }
CContField::CContField(std::string_view text) : CBufferEx<char>(text) { ParseField(); }
CContField::CContField(const CContField& other) = default;
CContField::CContField(CContField&& other) noexcept : CContField() { *this = std::move(other); }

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

CContField& CContField::operator=(CContField&& other) noexcept {
  if (this == &other) return *this;
  CBufferEx<char>::operator=(std::move(other));
  m_nBoundOffset = std::exchange(other.m_nBoundOffset, -1);
  m_nBoundStrLength = std::exchange(other.m_nBoundStrLength, 0);
  m_Boundary = std::move(other.m_Boundary);
  m_bParsed = std::exchange(other.m_bParsed, false);
  m_nBoundStrOffset = std::exchange(other.m_nBoundStrOffset, -1);
  m_BoundaryValue = std::move(other.m_BoundaryValue);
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

CBufferEx<char> CContField::WithBoundaryValue(std::string_view value) {
  ParseField();
  CBufferEx<char> text(*this);
  CBufferEx<char> quoted("\"");
  quoted.Append(value.data(), static_cast<int>(value.size()));
  quoted.Append("\"");
  if (m_nBoundOffset < 0) {
    text.Append(";boundary=");
    text.Append(quoted);
    return text;
  }
  // The parsed value runs from its start to the ';' that ends it (its closing quote when quoted), or to the end
  // of the text; the parameters after it stay as they stand.
  const int start = m_nBoundStrOffset;
  int end = text.Find(';', start);
  if (text.GetAt(start) == '"') {
    const int close = text.Find('"', start + 1);
    end = close < 0 ? text.GetLength() : close + 1;
  } else if (end < 0) {
    end = text.GetLength();
  }
  text.Delete(start, end - start);
  text.Insert(start, quoted);
  return text;
}

namespace {
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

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
  if (!mimeletter::NameAt(text, 0, "multipart")) return;
  // Only a parameter named "boundary" counts: "x-boundary=" or a quoted "boundary=" would split the body where no
  // mail program splits it.
  const size_t word = mimeletter::FindParameterName(text, 9, "boundary");
  if (word == std::string_view::npos) return;
  const size_t length = text.size();
  enum { BeforeEquals, AfterEquals, Quoted, Unquoted } state = BeforeEquals;
  // RFC 2231: "boundary*=" carries a charset and language in front of a percent-encoded value.
  const bool extended = word + 8 < length && text[word + 8] == '*';
  size_t valueStart = 0;
  size_t valueEnd = std::string_view::npos;
  for (size_t pos = word + 8 + (extended ? 1 : 0); pos < length; ++pos) {
    if (state == Quoted || state == Unquoted) {
      // Inside the value only a quote or a semicolon does anything: the bytes up to the next one are passed over.
      while (pos < length && text[pos] != '"' && text[pos] != ';') ++pos;
      if (pos == length) break;
    }
    const char c = text[pos];
    if (IsSpace(c) && state != Quoted) continue;  // blanks inside an unquoted value end nothing
    if (state == BeforeEquals) {
      if (c == '=') state = AfterEquals;
      else if (c != ';') return;
    } else if (state == AfterEquals) {
      if (c == ';') continue;
      state = c == '"' ? Quoted : Unquoted;
      valueStart = pos;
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
  std::string_view value;
  if (state == Quoted) {
    // A quote left open runs to the end of the text, as mail readers take it.
    const size_t end = valueEnd == std::string_view::npos ? length : valueEnd;
    value = text.substr(valueStart + 1, end - valueStart - 1);
    if (valueEnd == std::string_view::npos) value = mimeletter::TrimRight(value);
    m_nBoundStrLength = static_cast<int>(length - (word + 1));
  } else {
    const size_t end = valueEnd == std::string_view::npos ? length : valueEnd;
    value = text.substr(valueStart, end - valueStart);
    value = mimeletter::TrimRight(value);
    m_nBoundStrLength = static_cast<int>(end - (word + 1));
  }
  m_BoundaryValue = extended ? DecodeExtendedValue(CBufferEx<char>(value)) : CBufferEx<char>(value);
  if (m_BoundaryValue.IsEmpty()) {
    m_nBoundStrLength = 0;
    return;
  }
  m_nBoundOffset = static_cast<int>(word + 1);
  m_nBoundStrOffset = static_cast<int>(valueStart);
  m_Boundary.Preallocate(m_BoundaryValue.GetLength() + 4);
  m_Boundary = "\r\n--";
  m_Boundary.Append(m_BoundaryValue);
}

int CContField::GetSimpleContentType(CBufferEx<char>& out) const {
  // Worked out on the text itself; only the type that is handed out is copied and lower-cased.
  std::string_view text = View();
  text = mimeletter::Trim(text);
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
  char* const lowered = out.GetBufferSetLength(out.GetLength());
  for (int i = 0; i < out.GetLength(); ++i) lowered[i] = LowerAscii(lowered[i]);
  return 1;
}
