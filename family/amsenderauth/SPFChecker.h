// One SPF evaluator (libspf2): a DNS stack (a resolver asking the configured DNS server, or an in-memory
// zone for tests) behind libspf2's DNS cache, and the checks run on it. Thread-safe: every check has its own
// request; the cache has its own lock.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "family/amdns/DnsServerSettings.h"
#include "family/amsenderauth/EmailAuthenticationObjects.h"

// Records of an in-memory DNS zone: type "A", "AAAA", "MX", "PTR", "TXT" (or "SPF") with its data text, or an
// error answer ("TIMEOUT" gives a temporary error, "NXDOMAIN" a missing name) as the data of any type.
struct SPFZoneRecord {
  std::string domain;
  std::string type;
  std::string data;
};

struct SPFCheckOutcome {
  SPFSettings::Result result = SPFSettings::RESULT_NONE;
  std::string receivedSPF;  // the whole "Received-SPF: ..." header line, no line end
  std::string comment;      // why, in words (libspf2's SMTP comment)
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

  // False when libspf2 could not be set up (then every check is a temperror).
  bool IsReady() const;
  // Checks ip (IPv4 or IPv6 text) for the sender (an address without brackets; empty for the null sender,
  // which is then judged as postmaster@helo).
  SPFCheckOutcome Check(const std::string& ip, const std::string& helo, const std::string& sender) const;
  // Checks the HELO name alone (RFC 7208 section 2.3).
  SPFCheckOutcome CheckHelo(const std::string& ip, const std::string& helo) const;

  const amdns::DnsServerSettings& GetDnsSettings() const { return m_Dns; }

 private:
  struct Engine;
  SPFCheckOutcome Run(const std::string& ip, const std::string& helo, const std::string& sender, bool heloOnly) const;

  amdns::DnsServerSettings m_Dns;
  std::unique_ptr<Engine> m_pEngine;
};
