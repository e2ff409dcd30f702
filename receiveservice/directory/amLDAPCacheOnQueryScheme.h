// The "on query" scheme of the recipient cache: asks the directory for each address it has not seen and
// remembers valid and invalid answers until the next refresh; with domain substitution on, an address is
// also tried under the other domains of its domain's group.
#pragma once

#include <mutex>

#include "receiveservice/directory/amMailAddressCache.h"

class CDomainSubMgr;
class amLDAPDirectory;

class amLDAPCacheOnQueryScheme : public amMailAddressCache {
 public:
  // Borrows both (they outlive the scheme).
  amLDAPCacheOnQueryScheme(amLDAPDirectory* directory, CDomainSubMgr* substitution);
  ~amLDAPCacheOnQueryScheme() override;

  bool Lookup(const char* path) override;
  bool Reload(amAddressSet* addresses) override;  // forgets every answer; the argument is not used
  int GetType() override { return TYPE_ON_QUERY; }
  bool Flush() override;
  void Dump() override;

 private:
  // With the mutex held: the cached answer for a substitute of key, if any.
  bool CachedSubstitute(const std::string& key, bool& valid);
  // With the mutex held: true when the directory holds a substitute of key or could not say.
  bool DirectoryHoldsSubstitute(const std::string& key);

  amLDAPDirectory* m_pDirectory;
  amAddressSet m_Valid;
  amAddressSet m_Invalid;
  CDomainSubMgr* m_pSubstitution;
  std::mutex m_Mutex;
};
