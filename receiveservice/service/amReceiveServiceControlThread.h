// The receive service's control thread: owns the two SMTP listeners, the admin request handler and the
// service's timers; loads the receive configuration, sets up TLS, starts the timers and the worker pool,
// and pauses, resumes and shuts the service down.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "Common/amACEFramework/amServiceControlThread.h"
#include "dashboardevents/HeartbeatTimer.h"
#include "receiveservice/service/ConnectionCountTimer.h"
#include "receiveservice/service/amAdminRequestHandler.h"
#include "receiveservice/service/amLdapUpdateTimer.h"
#include "receiveservice/service/amMaliciousIPUpdateTimer.h"
#include "receiveservice/service/amReceiveServiceCertExpiryCheckTimer.h"
#include "receiveservice/service/amReceiveServiceDailyTimer.h"

class CServiceAccount;
class DataManager;
class ReceiveServiceConfig;
class amLDAPCacheDumpThread;
class amReceiveAcceptor;
class amSMTPSReceiveAcceptor;
class amSMTP_ServerConfig;
class amSSLContext;

class amReceiveServiceControlThread : public amServiceControlThread {
 public:
  // `account`: the one a start by root switches to (SetServiceAccount); the process's named objects, counters
  // and pipe are then made only after the switch, as the account.
  amReceiveServiceControlThread(int32_t plainPort, int32_t backlog, const CServiceAccount* account = nullptr);
  ~amReceiveServiceControlThread() override;

  bool Start(int32_t workerThreads) override;
  bool Pause() override;
  bool Resume() override;
  void LogPoolStopped(DWORD messageId) override;
  virtual bool Shutdown();

  bool LoadConfig();
  // The service program's control thread switches to this account at start when started by root (the service
  // frame resolved it from root's command line); one inside another program (a test) has none and leaves that
  // program's account alone.
  void SetServiceAccount(const CServiceAccount* account) { m_pAccount = account; }
  void ApplyListeners(const amSMTP_ServerConfig& config);
  void SetUpSSLContext(const std::shared_ptr<amSMTP_ServerConfig>& config);
  // A reload asked for by the administrator (admin request or SIGHUP): LoadConfig, the TLS context, and the
  // "configuration reloaded" record.
  void ReloadConfiguration();
  bool OpenPlainListener();
  bool OpenTlsListener();
  bool NeedsPlainListener() const { return m_pPlainListener == nullptr; }
  bool NeedsTlsListener() const { return m_nTlsPort != 0 && m_pTlsListener == nullptr; }
  int32_t GetPlainPort() const { return m_nPlainPort; }
  int32_t GetTlsPort() const { return m_nTlsPort; }
  // The port the plain listener is bound to (the real one after port 0); 0 when not open.
  int32_t GetBoundPlainPort() const;
  void ApplyDashboardConfig(DataManager& dataManager);
  void GetUpTime(int64_t& seconds) const;
  void ResetStartTime();
  int64_t GetStartTime() const { return m_nStartTime.load(); }

 private:
  bool OpenListener(int32_t port, amReceiveAcceptor& acceptor);
  // ApplyListeners on a worker once the workers run (on this thread when it is one).
  void ApplyListenersAsWorker(const amSMTP_ServerConfig& config);
  // Takes other users' access to the installation root and the configuration store away, with a record each.
  void TightenInstallation();
  // Whether this start runs as root and switches to the service account before it serves: root then makes,
  // hands over and sweeps nothing the configuration names outside what it walks itself.
  bool InRootPhase() const;
  // The counters, the admin pipe and the cache dump event, once: a process that becomes the account makes no
  // named object and keeps no descriptor of root's, so a start by root makes them after its switch.
  void OpenProcessObjects();
  // Started by root: hands the folders the service writes to the service account and switches to it (a
  // record either way); false when it cannot, since the service must not serve as root.
  bool SwitchToServiceAccount(const amSMTP_ServerConfig& config);
  // Root's hand-over: the account's own folders below the installation root, each walked from root's
  // descriptor of the root with no link followed; the received and temporary folders only when they lie
  // below the root outside root's own folders.
  void HandOverAccountFolders(const CServiceAccount& account, const amSMTP_ServerConfig& config);
  // The received and temporary folders made when missing, checked, and (once per start) swept of leftovers;
  // run by the account the service serves as.
  void PrepareReceivedFolders(const amSMTP_ServerConfig& config);
  // The first of the installation root and the folders messages are written to that this process cannot use
  // (enter, or write into); empty when it can use them all.
  static std::string FirstUnreachableFolder(const amSMTP_ServerConfig& config);
  // False, with the stop's log record naming the folder and `user`, when the service cannot use its folders.
  static bool ReachesFolders(const amSMTP_ServerConfig& config, const std::string& user);
  void CloseListeners();
  void ApplyHostName(amSMTP_ServerConfig& config);
  // Each TLS domain entry that could not be read as it stands, with the domain that stays under TLS.
  static void LogRefusedTlsDomains(const ReceiveServiceConfig& config);
  // The registry settings the sessions use, into the snapshot.
  static void ApplyRegistrySettings(amSMTP_ServerConfig& config);
  void ApplyCertificateState(amSMTP_ServerConfig& config, DataManager& dataManager);
  void ApplyQueueFolders(const amSMTP_ServerConfig& config);
  // Removes the temporary message files (of sessions that ended with the process) from the temporary
  // folder, and those of older versions from the received folder; how many there were.
  int DeleteLeftoverTempFiles(const amSMTP_ServerConfig& config);
  static int DeleteTempFilesIn(const std::wstring& folder);
  // The directory connections of harvest detection into the snapshot, and to the recipient cache.
  void ApplyDirectorySettings(amSMTP_ServerConfig& config, DataManager& dataManager);
  bool LoadPemFiles(amSSLContext& context, bool methodSet);
  // The installed certificate `id` of the certificate store into the context manager.
  bool LoadStoreCertificate(const std::string& id, amSSLContext& context);
  // Opens the configuration store, retrying every 30 s until it opens or a stop is asked for.
  std::unique_ptr<DataManager> OpenDataStore();
  bool StopRequested();
  // Waits up to `seconds` for a stop request; true when one came.
  bool WaitForStopRequest(int seconds);
  void ApplyTlsOptions(amSSLContext& context);

  amReceiveAcceptor* m_pPlainListener;
  amSMTPSReceiveAcceptor* m_pTlsListener;
  amAdminRequestHandler m_AdminRequestHandler;
  std::unique_ptr<amLDAPCacheDumpThread> m_pDumpThread;
  int32_t m_nBacklog;
  int32_t m_nPlainPort;
  int32_t m_nTlsPort;
  std::wstring m_strServiceName;
  std::wstring m_strLogObjectPrefix;
  std::atomic<int64_t> m_nStartTime;
  int32_t m_nWorkerThreads;
  amReceiveServiceDailyTimer m_DailyTimer;
  amMaliciousIPUpdateTimer m_MaliciousIPTimer;
  amReceiveServiceCertExpiryCheckTimer m_CertExpiryTimer;
  ConnectionCountTimer m_ConnectionCountTimer;
  HeartbeatTimer m_HeartbeatTimer;
  amLdapUpdateTimer m_LdapUpdateTimer;
  // Set by Shutdown before anything else, so a configuration load waiting for the store gives up.
  std::mutex m_StopMutex;
  std::condition_variable m_StopCondition;
  bool m_bStopRequested = false;
  std::mutex m_ReloadMutex;
  const CServiceAccount* m_pAccount = nullptr;
  // The leftovers of an earlier run are swept once per start, before the listeners open.
  bool m_bLeftoversSwept = false;
  bool m_bProcessObjectsOpen = false;
};
