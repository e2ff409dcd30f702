// Parallel DNS questions over a c-ares channel of their own, driven by poll until a deadline.
#include "family/amdns/DnsQueryBatch.h"

#include <arpa/inet.h>

#include <cstdio>

#include "family/amdns/DnsChannel.h"

namespace amdns {

// Makes a fresh channel for each call and destroys it on return, so concurrent callers never share
// one.
void RunDnsQuestions(const DnsServerSettings& settings, std::vector<DnsQuestion>& questions) {
  DnsChannel channel(settings);
  channel.Ask(questions, settings.timeoutMs);
}

std::string ReverseLookupName(const std::string& ip) {
  unsigned char bytes[16];
  if (inet_pton(AF_INET, ip.c_str(), bytes) == 1) {
    char name[32];
    std::snprintf(name, sizeof(name), "%u.%u.%u.%u.in-addr.arpa", bytes[3], bytes[2], bytes[1], bytes[0]);
    return name;
  }
  if (inet_pton(AF_INET6, ip.c_str(), bytes) != 1) return std::string();
  static const char kHex[] = "0123456789abcdef";
  std::string name;
  // Goes from the last byte back, low nibble before high, so a last byte of 0x10 starts the name
  // with "0.1.".
  for (int i = 15; i >= 0; --i) {
    name += kHex[bytes[i] & 0xF];
    name += '.';
    name += kHex[bytes[i] >> 4];
    name += '.';
  }
  return name + "ip6.arpa";
}

}  // namespace amdns
