// The real resolver: c-ares questions to the server of DnsServerSettings, each lookup bounded by its
// time-out. Safe to call from many threads at once.
#pragma once

#include "family/amdns/DNSResolverInterface.h"
#include "family/amdns/DnsServerSettings.h"

namespace amdns {

class AresResolver : public DNSResolverInterface {
 public:
  explicit AresResolver(const DnsServerSettings& settings);

  DnsLookupStatus lookupPTR(const std::wstring& ip, std::wstring& name) override;
  DnsLookupStatus lookupAddresses(const std::wstring& name, std::vector<std::wstring>& addresses) override;

 private:
  const DnsServerSettings m_settings;
};

}  // namespace amdns
