// The process's connection counts; see ConnectionCountManagerImpl.h.
#include "receivepolicy/ConnectionCountManagerImpl.h"

// Built on the first call and never deleted; C++ makes the initialization of a function-local
// static thread-safe, so concurrent first calls still share one instance.
ConnectionCountManagerImpl& ConnectionCountManagerImpl::instance() {
  static ConnectionCountManagerImpl* const theInstance = new ConnectionCountManagerImpl();
  return *theInstance;
}

unsigned ConnectionCountManagerImpl::getConnectionCount(const std::wstring& ip) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto it = m_counts.find(ip);
  return it == m_counts.end() ? 0 : it->second;
}

void ConnectionCountManagerImpl::addConnection(const std::wstring& ip) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // operator[] inserts a zero count for an IP it has not seen, so the first connection from an IP
  // leaves its count at 1.
  ++m_counts[ip];
  ++m_total;
}

void ConnectionCountManagerImpl::removeConnection(const std::wstring& ip) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto it = m_counts.find(ip);
  if (it == m_counts.end()) return;
  // A count of 1 is erased instead of left at 0, so the map keeps only IPs with open connections:
  // 2 becomes 1, then 1 removes the entry.
  if (it->second <= 1) {
    m_counts.erase(it);
  } else {
    --it->second;
  }
  if (m_total > 0) --m_total;
}

unsigned ConnectionCountManagerImpl::getTotalConnections() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_total;
}

void ConnectionCountManagerImpl::clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_counts.clear();
  m_total = 0;
}
