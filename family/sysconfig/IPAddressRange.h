// An IP address or a block of addresses, as the mail relay list and the receive policy use it. Read
// from text in these forms, IPv4 or IPv6:
//   192.168.10.1                   one address
//   192.168.10.0/24, 2001:db8::/32 a prefix (host bits are cleared: 192.168.10.5/24 is 192.168.10.0/24)
//   192.168.10.0/255.255.255.0     an IPv4 network mask (contiguous masks only)
//   192.168.10.1-192.168.10.20     an inclusive range, both ends of one family, low end first
// IPv4 addresses take exactly four decimal groups of 0-255. toString() gives the form it was read in,
// normalised (the text an equal range always shows), and is what encode() writes.
#pragma once

#include <array>
#include <cstdint>
#include <string>

class IPAddressRange {
 public:
  enum Form { SINGLE, PREFIX, MASK, RANGE };

  // 0.0.0.0, one address.
  IPAddressRange();
  // Throws ConfigException(INVALID_IP_ADDRESS) when the text is none of the forms above.
  explicit IPAddressRange(const std::wstring& text);

  std::wstring toString() const;
  void encode(std::wstring& out) const { out = toString(); }

  bool isIPv6() const { return m_ipv6; }
  Form getForm() const { return m_form; }
  // The first address of the block as a 32-bit IPv4 value in host order (a.b.c.d is a<<24 | ... | d);
  // 0 for an IPv6 block.
  uint32_t getAddress() const;

  // Whether the two blocks share at least one address (never across families).
  bool overlaps(const IPAddressRange& other) const;
  // Whether the address text lies inside this block; throws ConfigException(INVALID_IP_ADDRESS) when
  // the text is not one IP address.
  bool isInRange(const std::wstring& ip) const;

  bool operator==(const IPAddressRange& other) const;
  bool operator!=(const IPAddressRange& other) const { return !(*this == other); }

  // Whether the text is one address that must never be judged as a mail source on the internet:
  // unspecified, loopback, private, shared, link-local, documentation, benchmark, multicast and
  // reserved blocks (IPv4-mapped IPv6 addresses are judged by their IPv4 part). False for any text
  // that is not one address.
  static bool IsReservedAddress(const std::wstring& ip);

 private:
  using Bytes = std::array<uint8_t, 16>;  // big-endian; IPv4 uses the first four bytes

  static bool ParseAddress(const std::wstring& text, Bytes& out, bool& ipv6);
  static std::wstring FormatAddress(const Bytes& address, bool ipv6);

  bool m_ipv6 = false;
  Form m_form = SINGLE;
  unsigned int m_prefixLength = 32;  // PREFIX and MASK
  Bytes m_low{};
  Bytes m_high{};
};
