// The directory servers of the recipient cache: one connection pool per profile, asked in profile-name
// order. An address counts as valid when a server holds it, or when no server could answer (fail open).
#pragma once

#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

#include "family/kyrldap/CLDAPProfile.h"
#include "receiveservice/directory/amMailAddressCache.h"

class amLDAPConnectionPool;

class amLDAPDirectory {
 public:
  explicit amLDAPDirectory(const std::vector<CLDAPProfile>& profiles);
  ~amLDAPDirectory();
  amLDAPDirectory(const amLDAPDirectory&) = delete;
  amLDAPDirectory& operator=(const amLDAPDirectory&) = delete;

  // True when a server holds the key (a lower-cased address) or no server could answer.
  bool IsValidAddress(const std::string& key);
  // Every address of every server, lower-cased, into addresses; false (and addresses emptied) when a
  // server could not be searched.
  bool GetAllAddresses(amAddressSet* addresses);
  // Keeps the pools (and their open connections) when the profiles are unchanged; else rebuilds them all.
  void UpdateProfiles(const std::vector<CLDAPProfile>& profiles);
  // Idle connections of a profile's pool (0 for an unknown name).
  size_t IdleConnections(const std::wstring& profileName) const;

 private:
  using PoolMap = std::map<std::wstring, std::unique_ptr<amLDAPConnectionPool>>;
  enum class Outcome { kFound, kNotFound, kError };

  static void Build(PoolMap& pools, const std::vector<CLDAPProfile>& profiles);
  bool SameProfiles(const std::vector<CLDAPProfile>& profiles) const;
  Outcome AskPool(amLDAPConnectionPool& pool, const std::string& key);
  bool LoadPool(amLDAPConnectionPool& pool, amAddressSet& addresses);

  mutable std::shared_mutex m_Lock;
  PoolMap m_Pools;
};
