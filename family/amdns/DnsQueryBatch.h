// Several DNS questions asked at once over one c-ares channel, all bounded by one deadline.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "family/amdns/DnsServerSettings.h"

namespace amdns {

enum class DnsAnswerStatus {
  Answered,    // records of the type asked are in `addresses` / `names`
  NoSuchName,  // NXDOMAIN
  NoData,      // the name exists without records of that type
  ServerFailure,  // SERVFAIL, REFUSED, unreachable server, malformed answer
  TimedOut,    // no answer before the deadline
};

struct DnsQuestion {
  std::string name;      // without trailing dot
  int type = 1;          // 1 = A, 12 = PTR, 15 = MX, 16 = TXT, 28 = AAAA
  DnsAnswerStatus status = DnsAnswerStatus::TimedOut;
  std::vector<std::string> addresses;  // A/AAAA answers as address texts
  std::vector<std::string> names;      // PTR answers and MX exchanges, without trailing dot
  std::vector<std::string> texts;      // TXT answers, one per record, its strings joined
  uint32_t ttl = 0;                    // the smallest lifetime of the records answered
};

// Asks every question in parallel and returns when all are answered or settings.timeoutMs has
// passed since the call (questions still open are then TimedOut). A channel that cannot be set up
// marks every question ServerFailure.
void RunDnsQuestions(const DnsServerSettings& settings, std::vector<DnsQuestion>& questions);

// "d.c.b.a.in-addr.arpa" or the ip6.arpa nibble name for an address text; empty when the text is
// not one address.
std::string ReverseLookupName(const std::string& ip);

}  // namespace amdns
