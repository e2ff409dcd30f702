// Envelope address parsing; see EmailAddress.h.
#include "receivepolicy/EmailAddress.h"

#include <cwctype>
#include <limits>
#include <vector>

#include "receivepolicy/InboundGateException.h"

namespace {

std::wstring trimSpaces(const std::wstring& text) {
  const size_t first = text.find_first_not_of(L' ');
  if (first == std::wstring::npos) return std::wstring();
  return text.substr(first, text.find_last_not_of(L' ') - first + 1);
}

std::vector<std::wstring> split(const std::wstring& text, const wchar_t* separators) {
  std::vector<std::wstring> pieces;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = text.find_first_of(separators, start);
    const size_t stop = end == std::wstring::npos ? text.size() : end;
    if (stop > start) pieces.push_back(text.substr(start, stop - start));
    if (end == std::wstring::npos) break;
    start = end + 1;
  }
  return pieces;
}

// Leading blanks, a sign and digits, as the runtime's _wtoi reads them, but in 64 bits and saturated
// instead of wrapping, so a huge SIZE never passes a limit by overflowing.
int64_t readLeadingInteger(const std::wstring& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == L' ' || text[i] == L'\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    const int digit = text[i] - L'0';
    if (value > (std::numeric_limits<int64_t>::max() - digit) / 10) {
      value = std::numeric_limits<int64_t>::max();
      break;
    }
    value = value * 10 + digit;
  }
  return negative ? -value : value;
}

bool equalsIgnoringCase(const std::wstring& text, const wchar_t* word) {
  size_t i = 0;
  for (; i < text.size() && word[i] != L'\0'; ++i) {
    if (std::towupper(text[i]) != std::towupper(word[i])) return false;
  }
  return i == text.size() && word[i] == L'\0';
}

// RFC 5321's esmtp-keyword: a letter or digit, then letters, digits and "-".
bool isKeyword(const std::wstring& text) {
  if (text.empty()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    const bool alnum = (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9');
    if (!alnum && (i == 0 || c != L'-')) return false;
  }
  return true;
}

// RFC 5321's esmtp-value: printable ASCII but "=", at least one.
bool isParameterValue(const std::wstring& text) {
  if (text.empty()) return false;
  for (const wchar_t c : text) {
    if (c < 33 || c > 126 || c == L'=') return false;
  }
  return true;
}

}  // namespace

EmailAddress::EmailAddress(const std::wstring& text) : m_address(trimSpaces(text)) {
  const size_t gt = m_address.find(L'>');
  if (m_address.empty() || m_address[0] != L'<' || gt == std::wstring::npos) {
    m_invalid = true;
    return;
  }
  m_strippedAddress = m_address.substr(1, gt - 1);
  parseStrippedAddress();
  if (gt + 1 < m_address.size()) parseParameters(m_address.substr(gt + 1));
  const size_t end = m_address.find_first_of(L" >\n");
  m_address.resize(end + 1);
}

void EmailAddress::parseStrippedAddress() {
  const std::wstring& stripped = m_strippedAddress;
  const size_t at = stripped.rfind(L'@');
  if (stripped.size() > kMaxStrippedLength || (!stripped.empty() && at == std::wstring::npos) ||
      stripped.find_first_of(L"<> ") != std::wstring::npos ||
      stripped.find_first_of(std::wstring(L"\r\n\0", 3)) != std::wstring::npos) {
    // A line break inside the path would become a line of its own in the envelope written for the message.
    m_invalid = true;
    return;
  }
  if (stripped.empty()) return;  // the null path
  m_localPart = stripped.substr(0, at);
  m_domain = stripped.substr(at + 1);
  if (m_localPart.empty() || m_domain.empty()) {
    m_invalid = true;
    return;
  }
  // A source route ("@hop1,@hop2:user@domain"): the mailbox follows the route's colon.
  if (m_localPart[0] != L'"' && m_localPart.find(L'@') != std::wstring::npos) {
    const size_t colon = m_localPart.find(L':');
    if (colon == std::wstring::npos) {
      m_invalid = true;
      return;
    }
    m_localPart.erase(0, colon + 1);
    // "<@hop:@domain>": a route to no mailbox.
    if (m_localPart.empty()) m_invalid = true;
  }
}

void EmailAddress::parseParameters(const std::wstring& text) {
  for (const std::wstring& parameter : split(text, L" >\n")) {
    const size_t equals = parameter.find(L'=');
    const std::wstring name = parameter.substr(0, equals);
    const bool hasValue = equals != std::wstring::npos;
    const std::wstring value = hasValue ? parameter.substr(equals + 1) : std::wstring();
    if (!isKeyword(name) || (hasValue && !isParameterValue(value))) {
      m_invalid = true;
      continue;
    }
    m_parameterKeywords.push_back(name);
    if (equalsIgnoringCase(name, L"BODY")) {
      // RFC 6152 knows two bodies; anything else is a body the message cannot honour.
      if (equalsIgnoringCase(value, L"8BITMIME")) {
        m_eightBitMime = true;
      } else if (!equalsIgnoringCase(value, L"7BIT")) {
        m_invalid = true;
      }
    } else if (equalsIgnoringCase(name, L"SIZE")) {
      // RFC 1870: one or more digits. A sign or anything else would let a negative size pass every limit.
      if (value.empty() || value.find_first_not_of(L"0123456789") != std::wstring::npos) {
        m_invalid = true;
      } else {
        m_messageSize = readLeadingInteger(value);
      }
    }
  }
}

void EmailAddress::throwIfInvalid() const {
  if (m_invalid) {
    throw InboundGateException(InboundGateException::INBOUNDGATE_ERROR, "UNKNOWN", 0,
                               L"Cannot evaluate invalid address");
  }
}

bool EmailAddress::containsBangRouting() const {
  throwIfInvalid();
  return m_address.find(L'!') != std::wstring::npos;
}

bool EmailAddress::containsPercentHack() const {
  throwIfInvalid();
  return m_address.find(L'%') != std::wstring::npos;
}

bool EmailAddress::containsQuotedRouting() const {
  throwIfInvalid();
  return m_address.find(L'"') != std::wstring::npos;
}

bool EmailAddress::containsSourceRouting() const {
  if (containsQuotedRouting()) return false;
  return m_address.find(L'@') != m_address.rfind(L'@');
}

bool EmailAddress::isPostMaster() const {
  throwIfInvalid();
  return m_address == L"<>";
}
