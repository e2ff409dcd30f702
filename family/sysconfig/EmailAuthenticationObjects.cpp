// Sender-authentication settings; see EmailAuthenticationObjects.h.
#include "family/sysconfig/EmailAuthenticationObjects.h"

// A single find means an absent name adds no entry to the map and leaves the caller's settings as
// they were.
bool EmailAuthenticationObjects::getObject(const std::wstring& name, std::wstring& settings) const {
  const Map::const_iterator it = m_objects.find(name);
  if (it == m_objects.end()) return false;
  settings = it->second;
  return true;
}
