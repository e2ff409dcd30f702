// The recipient cache's directory servers; see amLDAPDirectory.h.
#include "receiveservice/directory/amLDAPDirectory.h"

#include <cctype>
#include <mutex>

#include "family/kyrldap/CLDAPResult.h"
#include "family/kyrldap/CamTypedPtrArray.h"
#include "family/kyrldap/ILDAPProvider.h"
#include "family/qelplatform/Tracer.h"
#include "platform/win/CodePage.h"
#include "receiveservice/directory/amLDAPConnection.h"
#include "receiveservice/directory/amLDAPConnectionPool.h"

namespace {

// Keeps a caller's search template out of the results' ownership whatever way the search ends.
class TemplateInResults {
 public:
  TemplateInResults(CamTypedPtrArray<CLDAPResult>& results, CLDAPResult* searchTemplate)
      : m_Results(results), m_pTemplate(searchTemplate) {
    // The template is added as an entry of the results, so the provider's Search sees it there.
    if (m_pTemplate != nullptr) m_Results.Add(m_pTemplate);
  }
  ~TemplateInResults() {
    // The loop walks backward so that detaching an entry does not shift entries still to be
    // checked. Every slot holding the template is detached, so the results never take ownership of
    // the caller's object.
    for (int i = m_Results.GetSize() - 1; i >= 0; --i) {
      if (m_Results.GetAt(i) == m_pTemplate) m_Results.Detach(i);
    }
  }
  TemplateInResults(const TemplateInResults&) = delete;
  TemplateInResults& operator=(const TemplateInResults&) = delete;

 private:
  CamTypedPtrArray<CLDAPResult>& m_Results;
  CLDAPResult* m_pTemplate;
};

// Runs one search on a pooled connection, retrying once on a new connection. The connection goes back to the
// pool after a search that ran; a failed one is deleted. Throws amLDAPConnectError when a connect fails.
bool SearchWithRetry(amLDAPConnectionPool& pool, CamTypedPtrArray<CLDAPResult>& results, CLDAPResult* searchTemplate) {
  // One profile snapshot is used for both attempts.
  const CLDAPProfile profile = pool.GetProfile();
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Results left over from a failed first attempt are cleared.
    results.RemoveAll();
    // The first attempt reuses an idle connection; the second always connects afresh. A connect
    // failure throws from here, before any connection is owned. If Search throws, the unique_ptr
    // deletes the connection.
    std::unique_ptr<amLDAPConnection> connection(attempt == 0 ? pool.Acquire() : pool.NewConnection());
    bool ran = false;
    {
      // The template is detached before the connection can go back to the pool or be deleted.
      TemplateInResults held(results, searchTemplate);
      ran = connection->GetProvider()->Search(profile, results);
    }
    if (!ran) {
      // A failed connection is disconnected, and the unique_ptr deletes it at the end of the
      // iteration.
      connection->Disconnect();
      continue;
    }
    // Ownership is released before the hand-back, so the unique_ptr does not delete a pooled
    // connection.
    connection.release()->ReturnToPool();
    return true;
  }
  // Both attempts ran a search and both failed.
  return false;
}

std::string Lower(std::string text) {
  // The cast to unsigned char keeps std::tolower defined for negative char values.
  for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return text;
}

}  // namespace

amLDAPDirectory::amLDAPDirectory(const std::vector<CLDAPProfile>& profiles) { Build(m_Pools, profiles); }

amLDAPDirectory::~amLDAPDirectory() = default;

void amLDAPDirectory::Build(PoolMap& pools, const std::vector<CLDAPProfile>& profiles) {
  for (const CLDAPProfile& profile : profiles)
    pools[profile.GetName().GetStdString()] = std::make_unique<amLDAPConnectionPool>(profile);
}

amLDAPDirectory::Outcome amLDAPDirectory::AskPool(amLDAPConnectionPool& pool, const std::string& key) {
  CLDAPResult searchTemplate;
  // The search template holds one "mail" attribute whose value is the key.
  CLDAPAttribute mail(L"mail");
  mail.AddValue(CString(amwin::NarrowToWide(key)));
  searchTemplate.AddAttribute(mail);
  CamTypedPtrArray<CLDAPResult> results;
  try {
    if (!SearchWithRetry(pool, results, &searchTemplate)) return Outcome::kError;
  } catch (const amLDAPConnectError& error) {
    Tracer::TraceError(L"DHA directory lookup failed: %s\n", error.text.c_str());
    return Outcome::kError;
  }
  // Any result, even one, counts as the address being found.
  return results.GetSize() > 0 ? Outcome::kFound : Outcome::kNotFound;
}

bool amLDAPDirectory::IsValidAddress(const std::string& key) {
  std::shared_lock lock(m_Lock);
  bool error = false;
  // Pools are asked in order until one finds the key. For example, if A errs and B does not find
  // it, the result is true (fail open); if both do not find it, the result is false. The shared
  // lock makes UpdateProfiles wait until the lookup ends.
  for (auto& [name, pool] : m_Pools) {
    const Outcome outcome = AskPool(*pool, key);
    if (outcome == Outcome::kFound) return true;
    if (outcome == Outcome::kError) error = true;
  }
  return error;
}



bool amLDAPDirectory::LoadPool(amLDAPConnectionPool& pool, amAddressSet& addresses) {
  CamTypedPtrArray<CLDAPResult> results;
  // A null template asks the provider for the unfiltered search.
  if (!SearchWithRetry(pool, results, nullptr)) return false;
  for (int i = 0; i < results.GetSize(); ++i) {
    const wchar_t* address = results.GetAt(i)->GetEmailAddress();
    // A result without an email address adds the empty string.
    addresses.insert(Lower(address == nullptr ? std::string() : amwin::WideToNarrow(address)));
  }
  return true;
}

bool amLDAPDirectory::GetAllAddresses(amAddressSet* addresses) {
  if (addresses == nullptr) return false;
  std::shared_lock lock(m_Lock);
  try {
    for (auto& [name, pool] : m_Pools) {
      if (LoadPool(*pool, *addresses)) continue;
      // Loading is all or nothing: one pool that fails empties the set, including addresses from
      // pools already read.
      addresses->clear();
      return false;
    }
  } catch (const amLDAPConnectError& error) {
    Tracer::TraceError(L"DHA directory full load failed: %s\n", error.text.c_str());
    addresses->clear();
    return false;
  }
  return true;
}

bool amLDAPDirectory::SameProfiles(const std::vector<CLDAPProfile>& profiles) const {
  // The counts must match, and every profile must find a pool of the same name with the same
  // settings.
  if (profiles.size() != m_Pools.size()) return false;
  for (const CLDAPProfile& profile : profiles) {
    const auto it = m_Pools.find(profile.GetName().GetStdString());
    if (it == m_Pools.end() || !it->second->GetProfile().HasSameSettings(profile)) return false;
  }
  return true;
}

void amLDAPDirectory::UpdateProfiles(const std::vector<CLDAPProfile>& profiles) {
  {
    std::shared_lock lock(m_Lock);
    // The check is made under the shared lock; building the new pools happens outside any lock.
    if (SameProfiles(profiles)) return;
  }
  PoolMap rebuilt;
  Build(rebuilt, profiles);
  // The lock is declared after `rebuilt`, so it is released first, and the old pools are destroyed
  // after the exclusive lock is gone.
  std::unique_lock lock(m_Lock);
  m_Pools.swap(rebuilt);
  // The old pools (and their idle connections) go with `rebuilt`.
}

size_t amLDAPDirectory::IdleConnections(const std::wstring& profileName) const {
  std::shared_lock lock(m_Lock);
  // The profile name is looked up as a wide-string key.
  const auto it = m_Pools.find(profileName);
  return it == m_Pools.end() ? 0 : it->second->IdleCount();
}
