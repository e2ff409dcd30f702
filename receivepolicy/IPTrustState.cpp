// One peer IP's trust record; see IPTrustState.h.
#include "receivepolicy/IPTrustState.h"

// Starts with state NONE, expiry 0 and no events; the IP text is fixed for the record's whole
// life.
IPTrustState::IPTrustState(const std::wstring& ip) : m_ip(ip) {}

IPTrustState::State IPTrustState::getState() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_state;
}

void IPTrustState::setState(State state, int64_t expiry) {
  std::lock_guard<std::mutex> lock(m_mutex);
  setStateLocked(state, expiry);
}

// The caller must already hold m_mutex. setState and resetIfExpired both go through here because
// std::mutex is not recursive and cannot be locked twice.
void IPTrustState::setStateLocked(State state, int64_t expiry) {
  m_state = state;
  m_expiry = expiry;
  if (state == NONE) {
    m_dosEvents.clear();
    m_dhaEvents.clear();
  }
}

int64_t IPTrustState::getExpiry() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_expiry;
}

void IPTrustState::setExpiry(int64_t expiry) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_expiry = expiry;
}

size_t IPTrustState::countDoSEvents() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_dosEvents.size();
}

size_t IPTrustState::countDHAEvents() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_dhaEvents.size();
}

size_t IPTrustState::addDoSEvent(int64_t now) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // A multiset, so two events in the same second count as two.
  m_dosEvents.insert(now);
  prune(m_dosEvents, now);
  return m_dosEvents.size();
}

size_t IPTrustState::addDHAEvents(size_t count, int64_t now) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Every one of the count events gets the same time: a count of 3 adds three entries at now, and
  // a count of 0 only prunes.
  for (size_t i = 0; i < count; ++i) m_dhaEvents.insert(now);
  prune(m_dhaEvents, now);
  return m_dhaEvents.size();
}

bool IPTrustState::resetIfExpired(int64_t now) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // An expiry equal to now still holds: with expiry 100, now 100 keeps the block and now 101
  // resets it.
  if (m_state == NONE || m_expiry >= now) return false;
  setStateLocked(NONE, 0);
  return true;
}

void IPTrustState::prune(EventTimes& events, int64_t now) {
  // Erases every time below now - 3600: with now 5000, an event at 1399 goes and one at 1400
  // stays.
  events.erase(events.begin(), events.lower_bound(now - kEventWindowSeconds));
}
