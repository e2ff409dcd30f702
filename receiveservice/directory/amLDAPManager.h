// The directory recipient cache of the receive service (one process-wide object): the directory connection
// profiles named by the configuration, their connection pools, and the current cache scheme that RCPT asks
// whether a recipient exists. When the directory cannot answer, an address counts as valid: the cache serves
// directory-harvest detection only and must never refuse mail because a directory server is down.
//
// Callers: Init from the configuration load (control thread, admin reload); IsValidAddress from RCPT on
// worker threads; Refresh from the 30-second timer; ReportConnectionStatus from amLdapUpdateTimer; the query
// and dump threads. Lock order: scheme lock, a scheme's mutex, the directory lock, a pool's mutex.
#pragma once

#include <atomic>
#include <ctime>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "family/kyrldap/CLDAPProfile.h"
#include "receiveservice/directory/CDomainSubMgr.h"
#include "receiveservice/directory/amMailAddressCache.h"

class CStringList;
class DataManager;
class amLDAPDirectory;
class amLDAPQueryThread;

class amLDAPManager {
 public:
  static amLDAPManager* GetInstance();

  // Loads the named profiles from the configuration database and starts again from an empty on-query cache
  // (and the full-load thread when the registry asks for it). A database that cannot be opened keeps the
  // previous cache.
  void Init(const CStringList& names);
  // The same with the configuration already loaded (domain substitution from its "SMTPReceiver" node).
  void InitFrom(const CStringList& names, DataManager& configuration);
  // The path as the client wrote it, "<" first. False only when the directory answered that it has no
  // such address.
  bool IsValidAddress(const char* path);
  // At the refresh time (or at once with force): forget on-query answers and ask the query thread for a
  // full load.
  void Refresh(bool force);

  void SetScheme(amMailAddressCache* scheme);  // takes ownership
  int GetSchemeType();                          // -1 before the first Init
  void ReloadScheme(amAddressSet* addresses);   // hands the set to the current scheme
  void DumpCache();
  void SetDirectoryReachable(bool ok);
  bool IsDirectoryReachable();
  // Probes every profile that the local administration server knows and sends it their statuses.
  void ReportConnectionStatus();

  // The profiles of the last Init (a copy: the status report and Init may run at once).
  std::vector<CLDAPProfile> GetProfiles();
  // Ends the query thread (the service's shutdown and the tests); Init may start it again.
  void StopQueryThread();

 private:
  friend class amLDAPQueryThread;
  amLDAPManager();
  ~amLDAPManager();
  void StartQueryThread();
  // The query thread's full load.
  void FullLoad();

  CDomainSubMgr m_DomainSubMgr;
  std::shared_mutex m_SchemeLock;
  std::shared_mutex m_ReachableLock;
  std::mutex m_RefreshMutex;
  time_t m_NextRefresh;
  std::unique_ptr<amLDAPDirectory> m_pDirectory;
  int32_t m_nCacheTimeout;
  std::unique_ptr<amMailAddressCache> m_pScheme;
  bool m_bReachable = true;
  std::unique_ptr<amLDAPQueryThread> m_pQueryThread;
  std::mutex m_ProfilesMutex;
  std::vector<CLDAPProfile> m_Profiles;
  std::mutex m_InitMutex;
};
