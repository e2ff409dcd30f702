// The facts one SPF check judges (RFC 7208 section 4.1): the client's address, the sender with its parts,
// the HELO name and the receiving host, as the macros of section 7 read them.
#pragma once

#include <string>

struct SPFRequest {
  bool ipv6 = false;            // an IPv4-mapped IPv6 address counts as IPv4
  unsigned char address[16] = {};  // 4 bytes used for IPv4
  std::string ipText;           // the address as written back ("c" macro)
  std::string sender;           // local-part@domain, "postmaster" standing in for a missing local-part
  std::string localPart;
  std::string senderDomain;
  std::string helo;
  std::string receivingHost;    // "unknown" when not known

  // Fills the address from a text; false when it is not one IPv4 or IPv6 address.
  bool SetAddress(const std::string& text);
  // Fills the sender's parts; an empty sender stands for postmaster@helo.
  void SetSender(const std::string& mailFrom, const std::string& heloName);
  size_t AddressBytes() const { return ipv6 ? 16 : 4; }
};
