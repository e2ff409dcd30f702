// A pooled directory connection; see amLDAPConnection.h.
#include "receiveservice/directory/amLDAPConnection.h"

#include "family/kyrldap/CLDAPProviderFactory.h"
#include "receiveservice/directory/amLDAPConnectionPool.h"

amLDAPConnection::amLDAPConnection(const CLDAPProfile& profile, amLDAPConnectionPool* pool)
    : m_Profile(profile), m_pPool(pool) {}

amLDAPConnection::~amLDAPConnection() { Disconnect(); }

void amLDAPConnection::Connect() {
  // Each connection builds its own factory for a single lookup provider.
  auto factory = std::make_unique<CLDAPProviderFactory>(CLDAPProviderFactory::TYPE_LOOKUPS, 1);
  ILDAPProvider* provider = factory->GetProvider();
  if (provider == nullptr) throw amLDAPConnectError{m_Profile.Describe() + L": no directory provider"};
  // On a throw, the local factory is destroyed and the members stay null, so the connection
  // remains unconnected.
  if (provider->Connect(m_Profile) == 0) throw amLDAPConnectError{provider->GetLastErrorText()};
  // The members are set only after a successful connect, so a non-null provider means a connected
  // one.
  m_pFactory = std::move(factory);
  m_pProvider = provider;
}

void amLDAPConnection::Disconnect() {
  // A second call finds a null provider and only resets an empty factory. The provider is cleared
  // before its factory is released.
  if (m_pProvider != nullptr) m_pProvider->Disconnect();
  m_pProvider = nullptr;
  m_pFactory.reset();
}

// The pool pointer given at construction must still be valid here.
void amLDAPConnection::ReturnToPool() { m_pPool->Release(this); }
