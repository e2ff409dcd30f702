// SPF's questions over c-ares; see SPFResolverSource.h.
#include "family/amsenderauth/SPFResolverSource.h"

#include <arpa/inet.h>

#include <algorithm>

#include "family/amdns/DnsQueryBatch.h"

namespace {

// Address texts as the evaluator compares them: 4 or 16 bytes.
void StoreAddresses(const amdns::DnsQuestion& question, SPFDnsAnswer& answer) {
  // A texts parse as IPv4 and all others as IPv6; a text that does not parse is dropped.
  const int family = question.type == SPFDnsSource::TYPE_A ? AF_INET : AF_INET6;
  unsigned char bytes[16];
  for (const std::string& text : question.addresses) {
    if (inet_pton(family, text.c_str(), bytes) == 1) {
      // Each record holds the raw 4 or 16 bytes, which may include zero bytes.
      answer.records.emplace_back(reinterpret_cast<const char*>(bytes), family == AF_INET ? 4 : 16);
    }
  }
}

SPFDnsStatus StatusOf(amdns::DnsAnswerStatus status) {
  switch (status) {
    case amdns::DnsAnswerStatus::Answered: return SPFDnsStatus::Answered;
    case amdns::DnsAnswerStatus::NoSuchName: return SPFDnsStatus::NoSuchName;
    case amdns::DnsAnswerStatus::NoData: return SPFDnsStatus::NoData;
    // Every status other than the three mapped ones counts as Failed.
    default: return SPFDnsStatus::Failed;
  }
}

}  // namespace

SPFResolverSource::SPFResolverSource(const amdns::DnsServerSettings& settings) : m_Settings(settings) {}

// An idle channel is reused under the lock; a new one is made outside it.
std::unique_ptr<amdns::DnsChannel> SPFResolverSource::TakeChannel() const {
  {
    std::lock_guard lock(m_Mutex);
    if (!m_Idle.empty()) {
      std::unique_ptr<amdns::DnsChannel> channel = std::move(m_Idle.back());
      m_Idle.pop_back();
      return channel;
    }
  }
  return std::make_unique<amdns::DnsChannel>(m_Settings);
}

void SPFResolverSource::GiveBack(std::unique_ptr<amdns::DnsChannel> channel) const {
  std::lock_guard lock(m_Mutex);
  m_Idle.push_back(std::move(channel));
}

SPFDnsAnswer SPFResolverSource::Lookup(const std::string& name, Type type, Clock::time_point deadline) const {
  SPFDnsAnswer answer;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // When the deadline has passed, the answer is returned as constructed, without asking.
  if (left <= 0) return answer;
  std::vector<amdns::DnsQuestion> questions(1);
  questions[0].name = name;
  questions[0].type = type;
  std::unique_ptr<amdns::DnsChannel> channel = TakeChannel();
  // The wait is the lesser of the configured timeout and the time left: with 5000 ms configured
  // and 1200 left, it waits 1200.
  channel->Ask(questions, static_cast<uint32_t>(std::min<long long>(m_Settings.timeoutMs, left)));
  // The channel goes back before the results are read, since they are held in `questions`.
  GiveBack(std::move(channel));
  const amdns::DnsQuestion& question = questions[0];
  answer.status = StatusOf(question.status);
  answer.ttl = question.ttl;
  if (answer.status != SPFDnsStatus::Answered) return answer;
  if (type == TYPE_A || type == TYPE_AAAA) {
    StoreAddresses(question, answer);
  } else {
    answer.records = type == TYPE_TXT ? question.texts : question.names;
  }
  // Answered with nothing usable, such as when no address text parsed, is reported as NoData.
  if (answer.records.empty()) answer.status = SPFDnsStatus::NoData;
  return answer;
}
