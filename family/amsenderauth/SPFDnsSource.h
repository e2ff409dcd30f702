// Where the SPF evaluator asks its DNS questions: the configured server, an in-memory zone, or a cache in
// front of either. Answers carry what the evaluator tells apart (RFC 7208 sections 4.4, 4.6.4 and 5).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

enum class SPFDnsStatus {
  Answered,    // at least one record of the type asked
  NoData,      // the name exists without records of that type
  NoSuchName,  // NXDOMAIN
  Failed,      // server failure, refusal or time-out
};

struct SPFDnsAnswer {
  SPFDnsStatus status = SPFDnsStatus::Failed;
  // A: 4 bytes, AAAA: 16 bytes of address each; MX and PTR: names without trailing dot; TXT: one entry per
  // record, its strings joined.
  std::vector<std::string> records;
  uint32_t ttl = 0;  // seconds the answer may be kept
};

class SPFDnsSource {
 public:
  using Clock = std::chrono::steady_clock;
  enum Type { TYPE_A = 1, TYPE_PTR = 12, TYPE_MX = 15, TYPE_TXT = 16, TYPE_AAAA = 28 };

  virtual ~SPFDnsSource() = default;
  // The records of `type` for `name` (lower case, no trailing dot); Failed when the deadline passes first.
  // Safe to call from several threads at once.
  virtual SPFDnsAnswer Lookup(const std::string& name, Type type, Clock::time_point deadline) const = 0;
};
