// Directory profiles for the footer rule, fetched from the local administration server.
#include "footerplugin/CFooterProfileSource.h"

#include "family/qelregistry/ServerRegistry.h"

CFooterProfileSource::CFooterProfileSource() = default;

CFooterProfileSource::~CFooterProfileSource() = default;

void CFooterProfileSource::Forget() { m_profiles.Release(); }

// Reuses the kept manager while its fetch is younger than the registry's cache timeout in minutes:
// with a timeout of 10, a fetch 4 minutes old is reused, one 12 minutes old is released and
// fetched anew.
CLDAPProfileManager* CFooterProfileSource::GetProfileManager() {
  if (m_profiles.GetProfileManager() != nullptr) {
    const auto age = std::chrono::steady_clock::now() - m_fetched;
    if (age < std::chrono::minutes(ServerRegistry().getLDAPCacheTimeout())) return m_profiles.GetProfileManager();
    Forget();
  }
  // A failed fetch sets no time and keeps nothing, so the next call tries again.
  if (!m_profiles.Fetch(nullptr, 1)) return nullptr;
  m_fetched = std::chrono::steady_clock::now();
  return m_profiles.GetProfileManager();
}
