// The "all" scheme of the recipient cache: every address of the directory, loaded by the query thread. An
// address not in the set is invalid at once; the directory is never asked.
#pragma once

#include <memory>
#include <mutex>

#include "receiveservice/directory/amMailAddressCache.h"

class amLDAPCacheAllScheme : public amMailAddressCache {
 public:
  // Takes the set (may be null).
  explicit amLDAPCacheAllScheme(amAddressSet* addresses);
  ~amLDAPCacheAllScheme() override;

  bool Lookup(const char* path) override;
  bool Reload(amAddressSet* addresses) override;
  int GetType() override { return TYPE_ALL; }
  bool Flush() override;
  void Dump() override;

 private:
  std::unique_ptr<amAddressSet> m_pAddresses;
  std::mutex m_Mutex;
};
