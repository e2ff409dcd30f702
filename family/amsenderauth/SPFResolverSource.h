// SPF's DNS questions asked of the DNS server of the settings (an empty server: the system resolver) over
// the c-ares layer, each bounded by the settings' time-out and the check's deadline. Its c-ares channels are
// kept for later lookups (one per thread asking at the same time).
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "family/amdns/DnsChannel.h"
#include "family/amdns/DnsServerSettings.h"
#include "family/amsenderauth/SPFDnsSource.h"

class SPFResolverSource : public SPFDnsSource {
 public:
  explicit SPFResolverSource(const amdns::DnsServerSettings& settings);
  SPFDnsAnswer Lookup(const std::string& name, Type type, Clock::time_point deadline) const override;

 private:
  std::unique_ptr<amdns::DnsChannel> TakeChannel() const;
  void GiveBack(std::unique_ptr<amdns::DnsChannel> channel) const;

  const amdns::DnsServerSettings m_Settings;
  mutable std::mutex m_Mutex;
  mutable std::vector<std::unique_ptr<amdns::DnsChannel>> m_Idle;
};
