// One c-ares channel to the DNS server of the settings, kept for many rounds of questions: opening a channel
// costs more than a lookup. c-ares channels are not shared between threads: one thread at a time uses it.
#pragma once

#include <cstdint>
#include <vector>

#include "family/amdns/DnsQueryBatch.h"
#include "family/amdns/DnsServerSettings.h"

struct ares_channeldata;

namespace amdns {

class DnsChannel {
 public:
  explicit DnsChannel(const DnsServerSettings& settings);
  ~DnsChannel();
  DnsChannel(const DnsChannel&) = delete;
  DnsChannel& operator=(const DnsChannel&) = delete;

  // Asks every question in parallel and returns when all are answered or timeoutMs has passed since the
  // call (questions still open are then TimedOut). A channel that could not be set up marks every question
  // ServerFailure.
  void Ask(std::vector<DnsQuestion>& questions, uint32_t timeoutMs);

 private:
  ares_channeldata* m_channel = nullptr;
};

}  // namespace amdns
