// SPF's DNS cache; see SPFDnsCache.h.
#include "family/amsenderauth/SPFDnsCache.h"

#include <algorithm>

namespace {

// Names that do not exist, or lack the type, are asked again after this long: the answer gives no lifetime.
constexpr uint32_t kNegativeSeconds = 60;

}  // namespace

SPFDnsCache::SPFDnsCache(std::unique_ptr<SPFDnsSource> source, size_t capacity)
    : m_pSource(std::move(source)), m_Capacity(std::max<size_t>(capacity, 1)) {}

SPFDnsAnswer SPFDnsCache::Lookup(const std::string& name, Type type, Clock::time_point deadline) const {
  const Key key{name, type};
  SPFDnsAnswer answer;
  if (Cached(key, answer)) return answer;
  answer = m_pSource->Lookup(name, type, deadline);
  if (answer.status != SPFDnsStatus::Failed) Keep(key, answer);
  return answer;
}

bool SPFDnsCache::Cached(const Key& key, SPFDnsAnswer& answer) const {
  std::lock_guard lock(m_Mutex);
  auto found = m_Entries.find(key);
  if (found == m_Entries.end()) return false;
  if (found->second.expires <= Clock::now()) {
    m_Entries.erase(found);
    return false;
  }
  answer = found->second.answer;
  return true;
}

void SPFDnsCache::Keep(const Key& key, const SPFDnsAnswer& answer) const {
  const uint32_t seconds = answer.status == SPFDnsStatus::Answered ? answer.ttl : kNegativeSeconds;
  if (seconds == 0) return;
  const Clock::time_point now = Clock::now();
  std::lock_guard lock(m_Mutex);
  if (m_Entries.size() >= m_Capacity) {
    std::erase_if(m_Entries, [now](const auto& entry) { return entry.second.expires <= now; });
  }
  // Still full of live answers: the one closest to expiry makes room.
  if (m_Entries.size() >= m_Capacity) {
    auto soonest = std::min_element(m_Entries.begin(), m_Entries.end(), [](const auto& a, const auto& b) {
      return a.second.expires < b.second.expires;
    });
    m_Entries.erase(soonest);
  }
  m_Entries[key] = Entry{answer, now + std::chrono::seconds(seconds)};
}
