// The directory connection profiles a footer rule's directory fill uses, fetched from the local
// administration server ("Rules Administrator", request 28: the whole configuration) and kept with the
// settings record: fetched again only after "LDAPCacheTimeout" minutes (registry, Server) or when the
// rule's settings are loaded again (Forget). A failed fetch is not kept: the next fill asks again.
#pragma once

#include <chrono>
#include <memory>

#include "family/kyrldap/CRulesAdminProfiles.h"

class CLDAPProfileManager;

class CFooterProfileSource {
 public:
  CFooterProfileSource();
  ~CFooterProfileSource();
  CFooterProfileSource(const CFooterProfileSource&) = delete;
  CFooterProfileSource& operator=(const CFooterProfileSource&) = delete;

  // The profile manager over the fetched configuration; null when the administration server cannot be
  // reached or gives no configuration. Borrowed: valid until the next call or Forget.
  CLDAPProfileManager* GetProfileManager();
  void Forget();

 private:
  CRulesAdminProfiles m_profiles;
  std::chrono::steady_clock::time_point m_fetched;
};
