// The all-addresses scheme; see amLDAPCacheAllScheme.h.
#include "receiveservice/directory/amLDAPCacheAllScheme.h"

#include "family/qelplatform/Tracer.h"

namespace {
constexpr int kDumpLevel = 5;
}

// The set is owned from here on and deleted with the scheme. It is written to the trace only when
// trace level 5 is on.
amLDAPCacheAllScheme::amLDAPCacheAllScheme(amAddressSet* addresses) : m_pAddresses(addresses) {
  if (m_pAddresses && Tracer::GetInstance().IsLevelEnabled(kDumpLevel)) DumpValid(*m_pAddresses);
}

amLDAPCacheAllScheme::~amLDAPCacheAllScheme() = default;

bool amLDAPCacheAllScheme::Lookup(const char* path) {
  const std::string key = MakeKey(path);
  std::lock_guard lock(m_Mutex);
  // A null set answers false for every address, just as an empty set does.
  if (!m_pAddresses || m_pAddresses->count(key) == 0) return false;
  Tracer::TraceLocation("Found Valid DHA Email Address %s in Cache\n", key.c_str());
  return true;
}

bool amLDAPCacheAllScheme::Reload(amAddressSet* addresses) {
  // A null set keeps the current one and still reports success. Refresh passes null, so it leaves
  // a loaded set in place.
  if (addresses == nullptr) return true;
  std::lock_guard lock(m_Mutex);
  // The old set is deleted under the lock, so no Lookup can be reading it at that moment.
  m_pAddresses.reset(addresses);
  Tracer::TraceLocation("\nFlushed DHA Cache - Results are being Refreshed\n");
  if (Tracer::GetInstance().IsLevelEnabled(kDumpLevel)) DumpValid(*m_pAddresses);
  return true;
}

bool amLDAPCacheAllScheme::Flush() {
  std::lock_guard lock(m_Mutex);
  // Flush keeps the set object but empties it, so every lookup answers false until the next
  // Reload.
  if (m_pAddresses) m_pAddresses->clear();
  Tracer::TraceLocation("\nFlushed DHA Cache - All results have been removed\n");
  return true;
}

void amLDAPCacheAllScheme::Dump() {
  std::lock_guard lock(m_Mutex);
  if (m_pAddresses) DumpValid(*m_pAddresses);
}
