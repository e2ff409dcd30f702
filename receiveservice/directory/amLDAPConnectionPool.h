// The open connections of one directory profile. Acquire hands out an idle connection or a new one (the
// caller owns it until it returns it with Release or deletes it); idle connections are owned by the pool.
#pragma once

#include <list>
#include <mutex>

#include "family/kyrldap/CLDAPProfile.h"

class amLDAPConnection;

class amLDAPConnectionPool {
 public:
  explicit amLDAPConnectionPool(const CLDAPProfile& profile);
  ~amLDAPConnectionPool();  // disconnects and deletes the idle connections
  amLDAPConnectionPool(const amLDAPConnectionPool&) = delete;
  amLDAPConnectionPool& operator=(const amLDAPConnectionPool&) = delete;

  // Throws amLDAPConnectError when a new connection cannot connect.
  amLDAPConnection* Acquire();
  void Release(amLDAPConnection* connection);
  amLDAPConnection* NewConnection();
  // Drops every idle connection and takes the new profile.
  void Reset(const CLDAPProfile& profile);
  CLDAPProfile GetProfile() const;
  size_t IdleCount() const;

 private:
  void DeleteIdle();

  CLDAPProfile m_Profile;
  std::list<amLDAPConnection*> m_Idle;
  mutable std::mutex m_Mutex;
};
