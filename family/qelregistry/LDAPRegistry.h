// The directory subsection of the server section (Server\LDAP).
#pragma once

#include <string>

#include "family/qelregistry/RegistryBase.h"

class LDAPRegistry : public RegistryBase {
 public:
  LDAPRegistry();

  // "CacheThreadComplete": the directory recipient cache loads the whole directory in a thread of its
  // own; default false (entries are looked up on demand).
  bool getCacheThreadComplete() const;
  void setCacheThreadComplete(bool complete);
  // "CACertFile": the PEM file of the certificate authorities a secured directory connection (LDAPS or
  // StartTLS) trusts; default empty (the system's trust store).
  std::wstring getCACertFile() const;
};
