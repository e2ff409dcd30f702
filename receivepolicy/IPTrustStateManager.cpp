// The trust record handle; see IPTrustStateManager.h.
#include "receivepolicy/IPTrustStateManager.h"

#include "receivepolicy/IPTrustStateManagerImpl.h"

IPTrustStateManager::~IPTrustStateManager() = default;

// Each method forwards to the one process-wide IPTrustStateManagerImpl. The handle itself holds no
// state, so every handle sees and changes the same records.
void IPTrustStateManager::clear() { IPTrustStateManagerImpl::instance().clear(); }

std::shared_ptr<IPTrustState> IPTrustStateManager::getIPTrustState(const std::wstring& ip) {
  return IPTrustStateManagerImpl::instance().getIPTrustState(ip);
}

void IPTrustStateManager::cleanExpired(int64_t now, std::list<std::wstring>& out) {
  IPTrustStateManagerImpl::instance().cleanExpired(now, out);
}
