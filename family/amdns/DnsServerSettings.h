// Where DNS questions go and how long one may take, shared by the blacklist engine and the
// connection guard's resolver. Read from the registry key
//   HKEY_LOCAL_MACHINE\SOFTWARE\Ambrel plc\Tessaly Email Filter\DNS
//     "Server"    REG_SZ    IPv4 or IPv6 address of the DNS server; missing or empty: the system
//                           resolver (/etc/resolv.conf)
//     "Port"      REG_DWORD UDP/TCP port of that server (default 53; ignored without "Server")
//     "TimeoutMs" REG_DWORD time bound of one lookup in milliseconds (default 3000, at least 100,
//                           at most 60000)
#pragma once

#include <cstdint>
#include <string>

namespace amdns {

inline constexpr wchar_t kDnsSettingsKey[] = L"SOFTWARE\\Ambrel plc\\Tessaly Email Filter\\DNS";

struct DnsServerSettings {
  std::string server;           // empty: the system resolver
  uint16_t port = 53;
  uint32_t timeoutMs = 3000;

  // The registry's settings; missing or unreadable values keep their defaults, an out-of-range
  // time-out is clamped, a server text that is not an IP address is ignored.
  static DnsServerSettings FromRegistry();
};

}  // namespace amdns
