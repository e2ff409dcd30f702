// The facts of one SPF check; see SPFRequest.h.
#include "family/amsenderauth/SPFRequest.h"

#include <arpa/inet.h>

#include <cstring>

bool SPFRequest::SetAddress(const std::string& text) {
  unsigned char bytes[16];
  char written[INET6_ADDRSTRLEN];
  // IPv6 is tried only when the text is not IPv4.
  if (inet_pton(AF_INET, text.c_str(), bytes) == 1) {
    ipv6 = false;
    std::memcpy(address, bytes, 4);
  } else if (inet_pton(AF_INET6, text.c_str(), bytes) == 1) {
    static const unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    // When the first 12 bytes match kMapped, only the last 4 bytes are kept, as IPv4.
    ipv6 = std::memcmp(bytes, kMapped, sizeof kMapped) != 0;
    std::memcpy(address, ipv6 ? bytes : bytes + 12, ipv6 ? 16 : 4);
  } else {
    return false;
  }
  // ipText is written back from the stored bytes, so it takes inet_ntop's form.
  if (inet_ntop(ipv6 ? AF_INET6 : AF_INET, address, written, sizeof written) == nullptr) return false;
  ipText = written;
  return true;
}

void SPFRequest::SetSender(const std::string& mailFrom, const std::string& heloName) {
  helo = heloName;
  const std::string identity = mailFrom.empty() ? heloName : mailFrom;
  // The split is at the last '@': "a@b@c" gives the local part "a@b" and the domain "c".
  const size_t at = identity.rfind('@');
  localPart = at == std::string::npos ? std::string() : identity.substr(0, at);
  senderDomain = at == std::string::npos ? identity : identity.substr(at + 1);
  if (localPart.empty()) localPart = "postmaster";
  sender = localPart + "@" + senderDomain;
}
