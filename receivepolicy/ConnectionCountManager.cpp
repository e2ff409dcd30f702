// The connection count handle; see ConnectionCountManager.h.
#include "receivepolicy/ConnectionCountManager.h"

#include "receivepolicy/ConnectionCountManagerImpl.h"

// Each method forwards to the object returned by ConnectionCountManagerImpl::instance(). The
// counts are kept there, not in this object, so this destructor leaves them untouched.
ConnectionCountManager::~ConnectionCountManager() = default;

unsigned ConnectionCountManager::getConnectionCount(const std::wstring& ip) const {
  return ConnectionCountManagerImpl::instance().getConnectionCount(ip);
}

void ConnectionCountManager::addConnection(const std::wstring& ip) {
  ConnectionCountManagerImpl::instance().addConnection(ip);
}

void ConnectionCountManager::removeConnection(const std::wstring& ip) {
  ConnectionCountManagerImpl::instance().removeConnection(ip);
}

unsigned ConnectionCountManager::getTotalConnections() const {
  return ConnectionCountManagerImpl::instance().getTotalConnections();
}

// Empties the counts held behind instance(), not anything stored in this object.
void ConnectionCountManager::clear() { ConnectionCountManagerImpl::instance().clear(); }
