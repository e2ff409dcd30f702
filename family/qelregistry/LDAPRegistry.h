// The directory subsection of the server section (Server\LDAP).
#pragma once

#include "family/qelregistry/RegistryBase.h"

class LDAPRegistry : public RegistryBase {
 public:
  LDAPRegistry();

  // "CacheThreadComplete": the directory recipient cache loads the whole directory in a thread of its
  // own; default false (entries are looked up on demand).
  bool getCacheThreadComplete() const;
};
