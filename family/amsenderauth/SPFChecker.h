// One SPF evaluator: a DNS source (a resolver asking the configured DNS server behind a DNS cache, or an
// in-memory zone for tests) and the checks run on it (RFC 7208 check_host()). Thread-safe: every check has
// its own evaluation; the cache has its own lock.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "family/amdns/DnsServerSettings.h"
#include "family/amsenderauth/EmailAuthenticationObjects.h"
#include "family/amsenderauth/SPFZoneSource.h"

class SPFDnsSource;

struct SPFCheckOutcome {
  SPFSettings::Result result = SPFSettings::RESULT_NONE;
  std::string receivedSPF;  // the whole "Received-SPF: ..." header line, no line end
  std::string comment;      // why, in words
  std::string explanation;  // the domain's explanation for a fail; may be empty
};

class SPFChecker {
 public:
  // Asks the server of the settings (an empty server: the system resolver).
  SPFChecker(const amdns::DnsServerSettings& dns, const std::string& receivingHost);
  // Answers from the records alone.
  SPFChecker(const std::vector<SPFZoneRecord>& zone, const std::string& receivingHost);
  ~SPFChecker();
  SPFChecker(const SPFChecker&) = delete;
  SPFChecker& operator=(const SPFChecker&) = delete;

  // False when the evaluator could not be set up (then every check is a temperror).
  bool IsReady() const;
  // Checks ip (IPv4 or IPv6 text) for the sender (an address without brackets; empty for the null sender,
  // which is then judged as postmaster@helo).
  SPFCheckOutcome Check(const std::string& ip, const std::string& helo, const std::string& sender) const;
  // Checks the HELO name alone (RFC 7208 section 2.3).
  SPFCheckOutcome CheckHelo(const std::string& ip, const std::string& helo) const;

  const amdns::DnsServerSettings& GetDnsSettings() const { return m_Dns; }
  // The longest one check may take (DNS included); a check that runs out is a temperror. 20 s by default.
  void SetTimeLimit(std::chrono::milliseconds limit) { m_TimeLimit = limit; }

 private:
  SPFCheckOutcome Run(const std::string& ip, const std::string& helo, const std::string& sender, bool heloOnly) const;

  amdns::DnsServerSettings m_Dns;
  std::string m_ReceivingHost;
  std::unique_ptr<SPFDnsSource> m_pSource;
  std::chrono::milliseconds m_TimeLimit{20000};
};
