// One open directory connection of a profile: the provider of its own factory, returned to its pool after
// each use. Destroying it disconnects it.
#pragma once

#include <memory>

#include "family/kyrldap/CLDAPProfile.h"

class CLDAPProviderFactory;
class ILDAPProvider;
class amLDAPConnectionPool;

class amLDAPConnection {
 public:
  amLDAPConnection(const CLDAPProfile& profile, amLDAPConnectionPool* pool);
  ~amLDAPConnection();
  amLDAPConnection(const amLDAPConnection&) = delete;
  amLDAPConnection& operator=(const amLDAPConnection&) = delete;

  // Connects and binds; throws amLDAPConnectError when the provider is missing or the connect fails.
  void Connect();
  void Disconnect();
  // Hands this connection back to its pool (which owns it from then on).
  void ReturnToPool();
  // Null while not connected.
  ILDAPProvider* GetProvider() const { return m_pProvider; }

 private:
  CLDAPProfile m_Profile;
  ILDAPProvider* m_pProvider = nullptr;
  amLDAPConnectionPool* m_pPool;
  std::unique_ptr<CLDAPProviderFactory> m_pFactory;
};

// A connect that failed; the text names the profile and the reason, never the password.
struct amLDAPConnectError {
  std::wstring text;
};
