// Makes and owns one directory provider. The type names the use: 1 for recipient lookups, 0 for the status
// probes; both are served by the libldap provider (any other type gives no provider). With chaseReferrals
// nonzero the provider follows referrals the server returns.
#pragma once

#include <memory>

#include "family/kyrldap/ILDAPProvider.h"

class CLDAPProviderFactory {
 public:
  enum { TYPE_STATUS_PROBES = 0, TYPE_LOOKUPS = 1 };

  CLDAPProviderFactory(int type, int chaseReferrals);
  ~CLDAPProviderFactory();
  CLDAPProviderFactory(const CLDAPProviderFactory&) = delete;
  CLDAPProviderFactory& operator=(const CLDAPProviderFactory&) = delete;

  // Borrowed: valid as long as the factory; null for an unknown type.
  ILDAPProvider* GetProvider() const { return m_pProvider.get(); }
  int GetType() const { return m_nType; }

 private:
  int m_nType;
  std::unique_ptr<ILDAPProvider> m_pProvider;
};
