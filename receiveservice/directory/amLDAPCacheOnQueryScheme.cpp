// The on-query scheme; see amLDAPCacheOnQueryScheme.h.
#include "receiveservice/directory/amLDAPCacheOnQueryScheme.h"

#include "family/qelplatform/Tracer.h"
#include "platform/win/CodePage.h"
#include "receiveservice/directory/CDomainSubMgr.h"
#include "receiveservice/directory/amLDAPDirectory.h"

namespace {

// The substitution manager works on wide strings, so the key is widened, and its list is narrowed
// back into a vector of keys.
std::vector<std::string> Substitutes(CDomainSubMgr& substitution, const std::string& key) {
  substitution.GetSubstitutes(amwin::NarrowToWide(key));
  std::vector<std::string> list;
  const CStringList& substitutes = substitution.GetSubstituteList();
  for (POSITION pos = substitutes.GetHeadPosition(); pos != nullptr;)
    list.push_back(amwin::WideToNarrow(substitutes.GetNext(pos).GetStdString()));
  return list;
}

}  // namespace

amLDAPCacheOnQueryScheme::amLDAPCacheOnQueryScheme(amLDAPDirectory* directory, CDomainSubMgr* substitution)
    : m_pDirectory(directory), m_pSubstitution(substitution) {}

amLDAPCacheOnQueryScheme::~amLDAPCacheOnQueryScheme() = default;

bool amLDAPCacheOnQueryScheme::CachedSubstitute(const std::string& key, bool& valid) {
  if (m_pSubstitution == nullptr || !m_pSubstitution->IsEnabled()) return false;
  for (const std::string& substitute : Substitutes(*m_pSubstitution, key)) {
    if (m_Valid.count(substitute) != 0) {
      Tracer::TraceLocation("Found Valid DHA Email Address %s in Cache\n", substitute.c_str());
      valid = true;
      return true;
    }
    if (m_Invalid.count(substitute) != 0) {
      Tracer::TraceLocation("Found Non-Valid DHA Email Address %s in Cache\n", substitute.c_str());
      valid = false;
      return true;
    }
  }
  return false;
}

// IsValidAddress fails open, so a substitute the directory could not answer for counts as held.
// The queries run in group order and stop at the first one that is held.
bool amLDAPCacheOnQueryScheme::DirectoryHoldsSubstitute(const std::string& key) {
  if (m_pSubstitution == nullptr || !m_pSubstitution->IsEnabled()) return false;
  for (const std::string& substitute : Substitutes(*m_pSubstitution, key)) {
    if (m_pDirectory->IsValidAddress(substitute)) return true;
  }
  return false;
}

bool amLDAPCacheOnQueryScheme::Lookup(const char* path) {
  // Lookup order: the key's own valid answer, then its own invalid answer, then a cached answer
  // for a substitute, and only then the directory.
  const std::string key = MakeKey(path);
  Tracer::TraceLocation("Looking for DHA Email Address %s in Cache\n", key.c_str());
  {
    std::lock_guard lock(m_Mutex);
    if (m_Valid.count(key) != 0) {
      Tracer::TraceLocation("Found Valid DHA Email Address %s in Cache\n", key.c_str());
      return true;
    }
    if (m_Invalid.count(key) != 0) {
      Tracer::TraceLocation("Found Non-Valid DHA Email Address %s in Cache\n", key.c_str());
      return false;
    }
    bool valid = false;
    // An answer found through a substitute is not stored under the key itself.
    if (CachedSubstitute(key, valid)) return valid;
  }
  Tracer::TraceLocation("Did not find DHA Email Address %s in Cache\n", key.c_str());
  // A directory that cannot answer makes the address valid (detection fails open), and that answer is kept
  // like any other until the next refresh empties the cache.
  const bool valid = m_pDirectory->IsValidAddress(key);
  // The key's own directory query above runs without the lock, so slow servers do not block other
  // lookups. Two threads may query the same key at once; inserting the same key into a set twice
  // leaves one entry.
  std::lock_guard lock(m_Mutex);
  // Substitutes are asked of the directory only when the key itself is not valid, and this happens
  // while the lock is held. Either way, the answer is stored under the key.
  if (valid || DirectoryHoldsSubstitute(key)) {
    m_Valid.insert(key);
    Tracer::TraceLocation("Valid Email Address %s : Adding result to DHA cache\n", key.c_str());
    return true;
  }
  m_Invalid.insert(key);
  Tracer::TraceLocation("Non-Valid Email Address %s : Adding result to DHA cache\n", key.c_str());
  return false;
}

// Refresh passes null here; this scheme only empties both of its answer sets.
bool amLDAPCacheOnQueryScheme::Reload(amAddressSet* /*addresses*/) { return Flush(); }

bool amLDAPCacheOnQueryScheme::Flush() {
  std::lock_guard lock(m_Mutex);
  m_Valid.clear();
  m_Invalid.clear();
  Tracer::TraceLocation("\nFlushed DHA Cache - All results have been removed\n");
  return true;
}

void amLDAPCacheOnQueryScheme::Dump() {
  std::lock_guard lock(m_Mutex);
  DumpValid(m_Valid);
  DumpInvalid(m_Invalid);
}
