// IP address blocks read from text; see IPAddressRange.h.
#include "family/sysconfig/IPAddressRange.h"

#include <arpa/inet.h>

#include "family/sysconfig/ConfigException.h"
#include "family/sysconfig/ItemCodec.h"

namespace {

using Bytes = std::array<uint8_t, 16>;

// Marked noreturn so every failed parse ends here, and the message quotes the caller's text as
// given, before any trimming.
[[noreturn]] void ThrowInvalid(const std::wstring& text) {
  throw ConfigException(ConfigException::INVALID_IP_ADDRESS, "UNKNOWN", 0, L"Invalid IP address '%s'", text.c_str());
}

// Accepts digits only, with no sign or blanks, and the maxDigits cap keeps the value from
// overflowing. Leading zeros pass: "007" gives 7, while "256" fails against a maximum of 255.
bool ParseDecimal(const std::wstring& text, size_t maxDigits, unsigned int maxValue, unsigned int& out) {
  if (text.empty() || text.size() > maxDigits) return false;
  unsigned int value = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return false;
    value = value * 10 + static_cast<unsigned>(c - L'0');
  }
  if (value > maxValue) return false;
  out = value;
  return true;
}

// Needs exactly four groups. The test below demands a dot after groups 0 to 2 and none after group
// 3, so "1.2.3" and "1.2.3.4.5" both fail. Only bytes 0 to 3 are set; the rest stay zero.
bool ParseIPv4(const std::wstring& text, Bytes& out) {
  Bytes bytes{};
  size_t start = 0;
  for (int group = 0; group < 4; ++group) {
    const size_t dot = text.find(L'.', start);
    if ((group < 3) != (dot != std::wstring::npos)) return false;
    const std::wstring part = text.substr(start, group < 3 ? dot - start : std::wstring::npos);
    unsigned int value = 0;
    if (!ParseDecimal(part, 3, 255, value)) return false;
    bytes[group] = static_cast<uint8_t>(value);
    // After the last group, dot is npos and start wraps to 0, but the loop has already ended.
    start = dot + 1;
  }
  out = bytes;
  return true;
}

// Any character outside printable ASCII, or NUL, is refused, so narrowing to char loses nothing
// and c_str is not cut short. inet_pton then decides the syntax and returns 1 only on success.
bool ParseIPv6(const std::wstring& text, Bytes& out) {
  if (text.size() > 45) return false;
  std::string narrow;
  for (wchar_t c : text) {
    if (c <= 0 || c > 0x7e) return false;
    narrow += static_cast<char>(c);
  }
  in6_addr address{};
  if (inet_pton(AF_INET6, narrow.c_str(), &address) != 1) return false;
  for (size_t i = 0; i < 16; ++i) out[i] = address.s6_addr[i];
  return true;
}

// The mask of a prefix length over `size` bytes.
Bytes PrefixMask(unsigned int length, size_t size) {
  Bytes mask{};
  for (size_t i = 0; i < size; ++i) {
    // Each byte gets 8 mask bits if it lies wholly inside the prefix, a partial count if the
    // prefix ends in it, and 0 after that. For length 20 the mask bytes are FF FF F0 00.
    const unsigned int bits = length >= 8 * (i + 1) ? 8 : (length > 8 * i ? length - 8 * static_cast<unsigned>(i) : 0);
    mask[i] = static_cast<uint8_t>(bits == 0 ? 0 : 0xFF << (8 - bits));
  }
  return mask;
}

// Length of a contiguous IPv4 mask; false for a mask with a gap.
bool MaskLength(const Bytes& mask, unsigned int& length) {
  const uint32_t value = (uint32_t{mask[0]} << 24) | (uint32_t{mask[1]} << 16) | (uint32_t{mask[2]} << 8) | mask[3];
  const uint32_t inverse = ~value;
  if ((inverse & (inverse + 1)) != 0) return false;
  length = static_cast<unsigned>(__builtin_popcount(value));
  return true;
}

// Compares all 16 bytes. For IPv4 both sides are zero past byte 3, so the extra bytes always
// match.
bool InPrefix(const Bytes& address, const Bytes& network, unsigned int length) {
  const Bytes mask = PrefixMask(length, 16);
  for (size_t i = 0; i < 16; ++i) {
    if ((address[i] & mask[i]) != (network[i] & mask[i])) return false;
  }
  return true;
}

struct Block {
  const wchar_t* network;
  unsigned int length;
};

// Blocks that are never a public mail source (IANA special-purpose registries).
constexpr Block kReservedIPv4[] = {
    {L"0.0.0.0", 8},       {L"10.0.0.0", 8},     {L"100.64.0.0", 10},   {L"127.0.0.0", 8},
    {L"169.254.0.0", 16},  {L"172.16.0.0", 12},  {L"192.0.0.0", 24},    {L"192.0.2.0", 24},
    {L"192.88.99.0", 24},  {L"192.168.0.0", 16}, {L"198.18.0.0", 15},   {L"198.51.100.0", 24},
    {L"203.0.113.0", 24},  {L"224.0.0.0", 4},    {L"240.0.0.0", 4},
};
constexpr Block kReservedIPv6[] = {
    {L"::", 128}, {L"::1", 128}, {L"100::", 64}, {L"2001:db8::", 32}, {L"fc00::", 7}, {L"fe80::", 10}, {L"ff00::", 8},
};

// Parses each table text again on every call and stops at the first block that holds the address.
bool InAnyBlock(const Bytes& address, bool ipv6) {
  if (ipv6) {
    for (const Block& block : kReservedIPv6) {
      Bytes network{};
      ParseIPv6(block.network, network);
      if (InPrefix(address, network, block.length)) return true;
    }
    return false;
  }
  for (const Block& block : kReservedIPv4) {
    Bytes network{};
    ParseIPv4(block.network, network);
    if (InPrefix(address, network, block.length)) return true;
  }
  return false;
}

}  // namespace

IPAddressRange::IPAddressRange() = default;

// A dash is checked before a slash, so any text with a dash is read as a range. The std::array
// comparison is lexicographic over big-endian bytes, which is numeric order, so a reversed range
// is rejected.
IPAddressRange::IPAddressRange(const std::wstring& text) {
  const std::wstring t = sysconfig::Trim(text);
  const size_t dash = t.find(L'-');
  const size_t slash = t.find(L'/');
  if (dash != std::wstring::npos) {
    bool highIPv6 = false;
    if (!ParseAddress(sysconfig::Trim(t.substr(0, dash)), m_low, m_ipv6) ||
        !ParseAddress(sysconfig::Trim(t.substr(dash + 1)), m_high, highIPv6) ||
        m_ipv6 != highIPv6 || m_high < m_low) {
      ThrowInvalid(text);
    }
    m_form = RANGE;
    // A range has no real prefix; the full width is stored so that operator== compares a fixed
    // value.
    m_prefixLength = m_ipv6 ? 128 : 32;
    return;
  }
  Bytes address{};
  if (!ParseAddress(slash == std::wstring::npos ? t : t.substr(0, slash), address, m_ipv6)) ThrowInvalid(text);
  const size_t size = m_ipv6 ? 16 : 4;
  m_prefixLength = m_ipv6 ? 128 : 32;
  m_form = SINGLE;
  if (slash != std::wstring::npos) {
    const std::wstring suffix = t.substr(slash + 1);
    Bytes mask{};
    bool maskIPv6 = false;
    if (ParseDecimal(suffix, 3, m_ipv6 ? 128 : 32, m_prefixLength)) {
      m_form = PREFIX;
    } else if (!m_ipv6 && ParseAddress(suffix, mask, maskIPv6) && !maskIPv6 && MaskLength(mask, m_prefixLength)) {
      m_form = MASK;
    } else {
      ThrowInvalid(text);
    }
  }
  const Bytes mask = PrefixMask(m_prefixLength, size);
  for (size_t i = 0; i < size; ++i) {
    m_low[i] = address[i] & mask[i];
    m_high[i] = static_cast<uint8_t>(m_low[i] | static_cast<uint8_t>(~mask[i]));
  }
}

// The family depends only on whether there is a colon, so a text with ':' is never tried as IPv4.
bool IPAddressRange::ParseAddress(const std::wstring& text, Bytes& out, bool& ipv6) {
  ipv6 = text.find(L':') != std::wstring::npos;
  return ipv6 ? ParseIPv6(text, out) : ParseIPv4(text, out);
}

std::wstring IPAddressRange::FormatAddress(const Bytes& address, bool ipv6) {
  if (!ipv6) {
    return std::to_wstring(address[0]) + L'.' + std::to_wstring(address[1]) + L'.' + std::to_wstring(address[2]) +
           L'.' + std::to_wstring(address[3]);
  }
  in6_addr raw{};
  for (size_t i = 0; i < 16; ++i) raw.s6_addr[i] = address[i];
  char buffer[INET6_ADDRSTRLEN] = {};
  inet_ntop(AF_INET6, &raw, buffer, sizeof buffer);
  return std::wstring(buffer, buffer + std::char_traits<char>::length(buffer));
}

// MASK rebuilds the dotted mask from the stored length, and every form prints the cleared low
// address, so the output does not depend on how the input was written.
std::wstring IPAddressRange::toString() const {
  const std::wstring low = FormatAddress(m_low, m_ipv6);
  switch (m_form) {
    case PREFIX:
      return low + L'/' + std::to_wstring(m_prefixLength);
    case MASK:
      return low + L'/' + FormatAddress(PrefixMask(m_prefixLength, 4), false);
    case RANGE:
      return low + L'-' + FormatAddress(m_high, m_ipv6);
    default:
      return low;
  }
}

uint32_t IPAddressRange::getAddress() const {
  if (m_ipv6) return 0;
  return (uint32_t{m_low[0]} << 24) | (uint32_t{m_low[1]} << 16) | (uint32_t{m_low[2]} << 8) | m_low[3];
}

bool IPAddressRange::overlaps(const IPAddressRange& other) const {
  if (m_ipv6 != other.m_ipv6) return false;
  return !(m_high < other.m_low || other.m_high < m_low);
}

// Unlike IsReservedAddress, bad text throws instead of returning false. An address of the other
// family is never in range.
bool IPAddressRange::isInRange(const std::wstring& ip) const {
  Bytes address{};
  bool ipv6 = false;
  if (!ParseAddress(sysconfig::Trim(ip), address, ipv6)) ThrowInvalid(ip);
  return ipv6 == m_ipv6 && !(address < m_low) && !(m_high < address);
}

bool IPAddressRange::operator==(const IPAddressRange& other) const {
  return m_ipv6 == other.m_ipv6 && m_form == other.m_form && m_prefixLength == other.m_prefixLength &&
         m_low == other.m_low && m_high == other.m_high;
}

bool IPAddressRange::IsReservedAddress(const std::wstring& ip) {
  Bytes address{};
  bool ipv6 = false;
  if (!ParseAddress(sysconfig::Trim(ip), address, ipv6)) return false;
  if (ipv6) {
    Bytes mapped{};
    ParseIPv6(L"::ffff:0:0", mapped);
    if (InPrefix(address, mapped, 96)) {
      const Bytes v4{address[12], address[13], address[14], address[15]};
      return InAnyBlock(v4, false);
    }
  }
  return InAnyBlock(address, ipv6);
}
