// The directory recipient cache; see amLDAPManager.h.
#include "receiveservice/directory/amLDAPManager.h"

#include "family/qelregistry/ConfigConnection.h"
#include "family/kyrldap/CLDAPProfileManager.h"
#include "family/kyrldap/CLDAPProviderFactory.h"
#include "family/propstore/CAdminRequest.h"
#include "family/propstore/CAdminResponse.h"
#include "family/propstore/DataManager.h"
#include "family/propstore/HTTPDataManager.h"
#include "family/qelplatform/Tracer.h"
#include "family/qelregistry/LDAPRegistry.h"
#include "family/qelregistry/ServerRegistry.h"
#include "platform/afx/AfxList.h"
#include "receiveservice/base/ConfigHelpers.h"
#include "receiveservice/base/ServiceLog.h"
#include "receiveservice/directory/amLDAPCacheAllScheme.h"
#include "receiveservice/directory/amLDAPCacheOnQueryScheme.h"
#include "receiveservice/directory/amLDAPDirectory.h"
#include "receiveservice/directory/amLDAPQueryThread.h"

#include "generated/ORDARCV_messages.h"

using namespace ordarcv;

namespace {

constexpr int kRequestProfiles = 28;
constexpr int kRequestStatuses = 149;
constexpr int kServiceReceive = 4;

// The minutes are widened before multiplying. For example, now 1000 with 15 minutes gives 1900.
time_t RefreshTimeAfter(time_t now, int32_t minutes) { return now + static_cast<time_t>(minutes) * 60; }

// The three health probes in turn; the last result is the status (nonzero: healthy).
int ProbeProfile(const CLDAPProfile& profile) {
  try {
    CLDAPProviderFactory factory(CLDAPProviderFactory::TYPE_STATUS_PROBES, 1);
    ILDAPProvider* provider = factory.GetProvider();
    if (provider == nullptr) return 0;
    // A failed connection check returns 0 at once, without calling Disconnect.
    int status = provider->CheckConnection(profile);
    if (status == 0) return 0;
    status = provider->CheckSearchBase(profile);
    if (status != 0) status = provider->CheckSearch(profile, ILDAPProvider::CHECK_GROUP_OBJECTS);
    if (status != 0) {
      // The paged-search result is not kept; only the mail-entries check sets the final status.
      // For example, if the base and group checks pass but the mail check returns 0, the status is
      // 0.
      provider->CheckSearch(profile, ILDAPProvider::CHECK_PAGED_SEARCH);
      status = provider->CheckSearch(profile, ILDAPProvider::CHECK_MAIL_ENTRIES);
    }
    provider->Disconnect();
    return status;
  } catch (...) {
    // A probe that throws is an unhealthy directory, whatever it threw.
    return 0;
  }
}

void SetRecordInt(IDataStore& record, const wchar_t* key, int value) {
  // The old value is deleted before the new one is added, so the key keeps a single value.
  record.DeleteData(key);
  record.AddData(key, value);
}

}  // namespace

amLDAPManager* amLDAPManager::GetInstance() {
  // A function-local static is initialised once, even with concurrent first calls.
  static amLDAPManager instance;
  return &instance;
}

// The timeout is read from the registry once. The first refresh is due that many minutes after
// construction.
amLDAPManager::amLDAPManager() : m_nCacheTimeout(ServerRegistry().getLDAPCacheTimeout()) {
  m_NextRefresh = RefreshTimeAfter(time(nullptr), m_nCacheTimeout);
}

amLDAPManager::~amLDAPManager() { StopQueryThread(); }

void amLDAPManager::Init(const CStringList& names) {
  DataManager configuration(false);
  if (configuration.LoadConfigData(GetConfigConnectionString().c_str(), L"[ConfigData]", L"[ConfigDataMap]", 270) ==
      0) {
    Tracer::TraceError("amLDAPManager::Init: the configuration database could not be opened\n");
    // If the configuration cannot be opened, the substitution settings, the profiles, the
    // directory and the scheme all stay as they were; with no scheme, lookups fail open.
    return;
  }
  InitFrom(names, configuration);
}

void amLDAPManager::InitFrom(const CStringList& names, DataManager& configuration) {
  // The init mutex serialises InitFrom with starting and stopping the query thread and with
  // Refresh's request to it.
  std::lock_guard initLock(m_InitMutex);
  IDataStore* receiver = nullptr;
  // Without a "SMTPReceiver" store, the substitution settings stay as they were.
  if (configuration.GetDataStore(L"SMTPReceiver", receiver)) m_DomainSubMgr.LoadFrom(receiver);
  CLDAPProfileManager profileManager(&configuration);
  std::vector<CLDAPProfile> profiles;
  for (POSITION pos = names.GetHeadPosition(); pos != nullptr;) {
    CLDAPProfile profile;
    profile.SetName(names.GetNext(pos));
    // A name without a profile is kept: its empty server fails to connect, and the directory fails open.
    profileManager.LoadConnectionConfig(profile);
    profiles.push_back(profile);
  }
  {
    std::lock_guard lock(m_ProfilesMutex);
    // GetProfiles returns a copy of this list under the same mutex.
    m_Profiles = profiles;
  }
  // The directory is created on the first call only; later calls keep pools whose profiles are
  // unchanged.
  if (!m_pDirectory) {
    m_pDirectory = std::make_unique<amLDAPDirectory>(profiles);
  } else {
    m_pDirectory->UpdateProfiles(profiles);
  }
  // Every Init installs a fresh on-query scheme, so a loaded "all" scheme is dropped until the
  // next successful full load.
  SetScheme(new amLDAPCacheOnQueryScheme(m_pDirectory.get(), &m_DomainSubMgr));
  // The query thread is started only once, and only when the registry flag allows it.
  if (!m_pQueryThread && LDAPRegistry().getCacheThreadComplete()) StartQueryThread();
}

void amLDAPManager::StartQueryThread() {
  m_pQueryThread = std::make_unique<amLDAPQueryThread>(this);
  if (!m_pQueryThread->Start()) {
    Tracer::TraceError("amLDAPManager: the directory full-load thread could not be started\n");
    // On failure the pointer is cleared, so a later Init can try again.
    m_pQueryThread.reset();
  }
}

void amLDAPManager::StopQueryThread() {
  std::unique_ptr<amLDAPQueryThread> thread;
  {
    std::lock_guard initLock(m_InitMutex);
    // The thread is swapped out under the init mutex, but waited for outside it. That way a thread
    // call that takes the mutex, such as Refresh's request, cannot block the shutdown.
    thread.swap(m_pQueryThread);
  }
  if (thread) thread->StopAndWait();
}

bool amLDAPManager::IsValidAddress(const char* path) {
  try {
    bool valid = true;
    {
      std::shared_lock lock(m_SchemeLock);
      // A missing scheme, like any exception from Lookup, is reported as an unreachable directory,
      // and the address is accepted.
      if (!m_pScheme) throw std::runtime_error("no directory cache scheme");
      valid = m_pScheme->Lookup(path);
    }
    // A single lookup the directory could not answer fails open without a record: the full load and the
    // status report are what tell of a directory that is down.
    SetDirectoryReachable(true);
    return valid;
  } catch (const std::exception& error) {
    Tracer::TraceError("amLDAPManager::IsValidAddress: %s\n", error.what());
    SetDirectoryReachable(false);
    return true;
  }
}

void amLDAPManager::Refresh(bool force) {
  try {
    {
      std::lock_guard lock(m_RefreshMutex);
      const time_t now = time(nullptr);
      // The time is checked and advanced under one mutex, so concurrent callers see the new time
      // and only one of them refreshes. For example, with a 15-minute timeout and the next refresh
      // at 1900, now 1900 is skipped, while now 1901 refreshes and sets 2801.
      if (!force && now <= m_NextRefresh) return;
      m_NextRefresh = RefreshTimeAfter(now, m_nCacheTimeout);
    }
    {
      std::shared_lock lock(m_SchemeLock);
      // With a null argument, the on-query scheme forgets its answers and the "all" scheme keeps
      // its set; the query thread is then asked to reload it.
      if (m_pScheme) m_pScheme->Reload(nullptr);
    }
    {
      std::lock_guard initLock(m_InitMutex);
      if (m_pQueryThread) m_pQueryThread->RequestRefresh();
    }
    SetDirectoryReachable(true);
  } catch (const std::exception& error) {
    Tracer::TraceError("amLDAPManager::Refresh: %s\n", error.what());
  }
}

void amLDAPManager::FullLoad() {
  auto addresses = std::make_unique<amAddressSet>();
  // On success the set's ownership passes to the scheme. Either a new "all" scheme replaces the
  // on-query one, or the existing "all" scheme is reloaded.
  if (m_pDirectory && m_pDirectory->GetAllAddresses(addresses.get())) {
    SetDirectoryReachable(true);
    if (GetSchemeType() != amMailAddressCache::TYPE_ALL) {
      SetScheme(new amLDAPCacheAllScheme(addresses.release()));
    } else {
      ReloadScheme(addresses.release());
    }
    return;
  }
  SetDirectoryReachable(false);
  // A failed full load falls back to a fresh on-query scheme with no cached answers; the failed
  // set is deleted by its unique_ptr.
  SetScheme(new amLDAPCacheOnQueryScheme(m_pDirectory.get(), &m_DomainSubMgr));
}

void amLDAPManager::SetScheme(amMailAddressCache* scheme) {
  // `old` is declared before the lock, so the previous scheme is deleted after the exclusive lock
  // is released, not under it.
  std::unique_ptr<amMailAddressCache> old;
  std::unique_lock lock(m_SchemeLock);
  old = std::move(m_pScheme);
  m_pScheme.reset(scheme);
}

int amLDAPManager::GetSchemeType() {
  std::shared_lock lock(m_SchemeLock);
  // -1 stands for no scheme.
  return m_pScheme ? m_pScheme->GetType() : -1;
}

void amLDAPManager::ReloadScheme(amAddressSet* addresses) {
  // A shared lock is enough here because the scheme guards its own data with its own mutex. With
  // no scheme, the set is deleted so that it is not lost.
  std::shared_lock lock(m_SchemeLock);
  if (m_pScheme) {
    m_pScheme->Reload(addresses);
  } else {
    delete addresses;
  }
}

void amLDAPManager::DumpCache() {
  std::shared_lock lock(m_SchemeLock);
  if (m_pScheme) m_pScheme->Dump();
}

void amLDAPManager::SetDirectoryReachable(bool ok) {
  {
    std::shared_lock lock(m_ReachableLock);
    // Most calls find no change and return under the shared lock; a message is logged only when
    // reachability changes.
    if (m_bReachable == ok) return;
  }
  std::unique_lock lock(m_ReachableLock);
  // Another thread may have logged the same change while this one waited.
  if (m_bReachable == ok) return;
  LogResourceMessage(GetReceiveMessageModule(), LogCategory::kService, LogSeverity::kNormal,
                     ok ? MSG_LDAP_CONTACT_REESTABLISHED : MSG_LDAP_CONTACT_ERROR);
  m_bReachable = ok;
}

bool amLDAPManager::IsDirectoryReachable() {
  std::shared_lock lock(m_ReachableLock);
  return m_bReachable;
}

std::vector<CLDAPProfile> amLDAPManager::GetProfiles() {
  std::lock_guard lock(m_ProfilesMutex);
  return m_Profiles;
}

void amLDAPManager::ReportConnectionStatus() {
  HTTPDataManager server(L"", static_cast<UINT>(ServerRegistry().getWebPort()), L"", L"");
  server.RegisterParentWindow(nullptr);
  server.Init(1);
  // If the local web server connection did not initialise, nothing is reported.
  if (server.GetInitStatus() == 0) return;
  CAdminRequest request(kRequestProfiles, kServiceReceive, 1);
  CAdminResponse answer;
  if (!server.TransferDataStore(request, answer, 0x2000, 0)) return;
  // The response must carry a DataManager; otherwise there is nothing to report.
  auto* configuration = dynamic_cast<DataManager*>(answer.GetParamObject(RUNTIME_CLASS(DataManager)));
  if (configuration == nullptr) return;
  CLDAPProfileManager profileManager(configuration);
  const std::vector<CLDAPProfile> profiles = profileManager.GetProfileList();
  // Each profile is a copy, so setting its status does not change the list. The status is written
  // into the configuration through UpdateConnectionData.
  for (CLDAPProfile profile : profiles) {
    profile.SetStatus(ProbeProfile(profile));
    profileManager.UpdateConnectionData(profile);
    // The same response record is relabelled as a status request and sent once per profile.
    SetRecordInt(answer, L"RequestType", kRequestStatuses);
    SetRecordInt(answer, L"Service", kServiceReceive);
    CAdminResponse acknowledgement;
    if (!server.TransferDataStore(answer, acknowledgement, 0x4000, 0))
      Tracer::TraceError(L"Directory status of %s could not be reported\n", profile.GetName().GetString());
  }
}
