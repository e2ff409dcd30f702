// The process's trust records; see IPTrustStateManagerImpl.h.
#include "receivepolicy/IPTrustStateManagerImpl.h"

IPTrustStateManagerImpl& IPTrustStateManagerImpl::instance() {
  // Created on the first call and never deleted. A function-local static is initialised once even
  // when several threads make that first call together.
  static IPTrustStateManagerImpl* const theInstance = new IPTrustStateManagerImpl();
  return *theInstance;
}

void IPTrustStateManagerImpl::clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_states.clear();
}

std::shared_ptr<IPTrustState> IPTrustStateManagerImpl::getIPTrustState(const std::wstring& ip) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // operator[] inserts an empty pointer for a new IP, which the next line fills under the same
  // lock, so concurrent callers for one IP share one record.
  std::shared_ptr<IPTrustState>& state = m_states[ip];
  if (!state) state = std::make_shared<IPTrustState>(ip);
  return state;
}

void IPTrustStateManagerImpl::cleanExpired(int64_t now, std::list<std::wstring>& out) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // The map lock is held while each record takes its own lock. Reset records stay in the map.
  for (const auto& [ip, state] : m_states) {
    if (state->resetIfExpired(now)) out.push_back(ip);
  }
}
