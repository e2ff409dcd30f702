// Provider factory; see CLDAPProviderFactory.h.
#include "family/kyrldap/CLDAPProviderFactory.h"

#include "family/kyrldap/COpenLDAPProvider.h"

CLDAPProviderFactory::CLDAPProviderFactory(int type, int chaseReferrals) : m_nType(type) {
  // Any other type leaves m_pProvider empty, so GetProvider returns null; chaseReferrals is
  // reduced to a bool.
  if (type == TYPE_STATUS_PROBES || type == TYPE_LOOKUPS)
    m_pProvider = std::make_unique<COpenLDAPProvider>(chaseReferrals != 0);
}

CLDAPProviderFactory::~CLDAPProviderFactory() = default;
