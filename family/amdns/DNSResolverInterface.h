// Reverse and forward DNS lookups as the connection guard asks them; tests substitute their own.
#pragma once

#include <string>
#include <vector>

namespace amdns {

enum class DnsLookupStatus {
  Found,     // answered with at least one record
  NotFound,  // the name does not exist or has no record of the type asked
  Failed,    // time-out, server failure or refusal, malformed input
};

class DNSResolverInterface {
 public:
  virtual ~DNSResolverInterface() = default;

  // The PTR name of an IPv4 or IPv6 address text, without a trailing dot (the first one when
  // several). `name` is cleared unless Found.
  virtual DnsLookupStatus lookupPTR(const std::wstring& ip, std::wstring& name) = 0;
  // The A then AAAA addresses of a host name, as address texts. `addresses` is cleared first; Found
  // when either type gave one, Failed when neither did and either failed.
  virtual DnsLookupStatus lookupAddresses(const std::wstring& name, std::vector<std::wstring>& addresses) = 0;
};

}  // namespace amdns
