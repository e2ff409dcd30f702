// SPF's DNS answers from records held in memory (tests, benchmarks).
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "family/amsenderauth/SPFDnsSource.h"

// Records of an in-memory DNS zone: type "A", "AAAA", "MX", "PTR", "TXT" or "CNAME" with its data text, or an
// error answer ("TIMEOUT" gives a failure, "NXDOMAIN" a missing name) as the data of any type. A record of
// any other type (say "SPF", which SPF never asks for) only makes its name exist.
struct SPFZoneRecord {
  std::string domain;
  std::string type;
  std::string data;
};

class SPFZoneSource : public SPFDnsSource {
 public:
  explicit SPFZoneSource(const std::vector<SPFZoneRecord>& zone);
  SPFDnsAnswer Lookup(const std::string& name, Type type, Clock::time_point deadline) const override;

 private:
  static constexpr int TYPE_CNAME = 5;
  static constexpr int TYPE_OTHER = 0;  // a type SPF never asks for: makes its name exist

  void Add(const SPFZoneRecord& record);
  const SPFDnsAnswer* Find(const std::string& name, int type) const;

  std::map<std::pair<std::string, int>, SPFDnsAnswer> m_Answers;
  std::map<std::string, bool> m_Names;  // every name of the zone; true when it answers as missing
};
