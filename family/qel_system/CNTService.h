// The service base of the product family's service programs. There is no service control manager here: the
// program runs in the foreground, under systemd (a unit file ships with it) or from a shell. RegisterService
// runs the service's Run on the calling thread and returns the process exit code; SIGTERM and SIGINT call
// Stop on a dispatcher thread of ours, and SIGHUP calls OnReloadConfiguration on another (a reload that waits
// never holds up a stop). Every status change and
// every message-log record goes to syslog (see CSysLogWriter) and to stderr. While it runs, the service holds
// its lock (CServicePidFile); a second copy of the same service does not start. Started by root, the service
// runs as the account named by "--user NAME" and "--group NAME" on its command line (default amgate:amgate) and
// refuses to start when that account is root's.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "family/qel_system/CServiceAccount.h"
#include "platform/win/WinTypes.h"

#ifndef SERVICE_STOPPED
#define SERVICE_STOPPED 1u
#define SERVICE_START_PENDING 2u
#define SERVICE_STOP_PENDING 3u
#define SERVICE_RUNNING 4u
#define SERVICE_CONTINUE_PENDING 5u
#define SERVICE_PAUSE_PENDING 6u
#define SERVICE_PAUSED 7u
#endif

#ifndef EVENTLOG_SUCCESS
#define EVENTLOG_SUCCESS 0x0000
#define EVENTLOG_ERROR_TYPE 0x0001
#define EVENTLOG_WARNING_TYPE 0x0002
#define EVENTLOG_INFORMATION_TYPE 0x0004
#define EVENTLOG_AUDIT_SUCCESS 0x0008
#define EVENTLOG_AUDIT_FAILURE 0x0010
#endif

class CSysLogWriter;

class CNTService {
 public:
  // The display name defaults to the service name. The first service object constructed becomes the one
  // that AfxGetService answers until it is destroyed.
  explicit CNTService(LPCTSTR lpServiceName, LPCTSTR lpDisplayName = nullptr);
  virtual ~CNTService();
  CNTService(const CNTService&) = delete;
  CNTService& operator=(const CNTService&) = delete;

  // The service's main: reports its own states, returns when the service has stopped.
  virtual void Run(DWORD argc, LPTSTR* argv) = 0;
  // Asks the service to stop; called on the signal thread (SIGTERM, SIGINT) or by the service's own code.
  virtual void Stop() = 0;
  // Report PAUSE_PENDING then PAUSED (only from RUNNING), CONTINUE_PENDING then RUNNING (only from PAUSED).
  virtual void Pause();
  virtual void Continue();
  // The system is going down: stops the service unless a subclass does less.
  virtual void Shutdown();
  // The program's entry: "--user NAME" and "--group NAME" anywhere name the service account (and are taken
  // out of the arguments); "-install", "-remove", "-start" and "-end" explain that systemd does that and
  // return 1; "-help" prints the usage and returns 0; "-debug" or no option runs the service. Returns the
  // process exit code: 0 when the service reported STOPPED with exit code 0, 1 otherwise, 2 for an unknown
  // option.
  virtual int RegisterService(int argc, char** argv);
  // Runs the service in the foreground with the arguments given to RegisterService; TRUE when it ended in
  // STOPPED with exit code 0.
  virtual BOOL StartDispatcher();
  // Installing, removing, starting and ending are systemd's: these explain how and answer FALSE.
  virtual BOOL InstallService();
  virtual BOOL RemoveService();
  virtual BOOL EndService();
  virtual BOOL StartupService();
  // Runs the service in the foreground exactly as StartDispatcher does.
  virtual BOOL DebugService(int argc, char** argv);
  // Syslog takes records from any program, so there is no event source to register or remove.
  virtual void RegisterApplicationLog(LPCTSTR lpszMessageFile = nullptr, DWORD dwTypes = 0);
  virtual void DeregisterApplicationLog();
  // One record to syslog (severity from the event type) and stderr; an id other than (DWORD)-1 is shown.
  virtual void AddToMessageLog(LPCTSTR lpszMessage, WORD wEventType = EVENTLOG_ERROR_TYPE,
                               DWORD dwEventID = static_cast<DWORD>(-1));
  // SIGHUP: the base only records that a reload was asked for.
  virtual void OnReloadConfiguration();

  // The running service object of the process, null when there is none.
  static CNTService* AfxGetService();
  // Started by root: the account to switch to, resolved before the service's main runs. Null otherwise (the
  // service stays the user who started it).
  const CServiceAccount* GetServiceAccount() const { return m_bHasAccount ? &m_account : nullptr; }

  // Records the new state and writes a status line. FALSE (ERROR_INVALID_PARAMETER) for an unknown state.
  BOOL ReportStatus(DWORD dwCurrentState, DWORD dwWaitHint = 3000, DWORD dwErrExit = 0);
  // The last state reported; 0 before the first report.
  DWORD GetCurrentState() const { return m_dwCurrentState.load(); }
  // The exit code given with the last report.
  DWORD GetExitCode() const { return m_dwExitCode.load(); }
  // Every Linux this builds on runs the service; kept for the callers' start-up check.
  BOOL IsPlatformSupported() const { return TRUE; }
  const std::wstring& GetServiceName() const { return m_serviceName; }
  const std::wstring& GetDisplayName() const { return m_displayName; }

  // "STOPPED", "START_PENDING", ...; null for an unknown state.
  static const char* StateName(DWORD dwState);

 protected:
  // Set by the service frame (to 5); carried as given, nothing in the base reads it.
  int m_nControlsAccepted;

 private:
  BOOL RunInForeground();
  // Started by root: resolves the account named on the command line; false (logged) when it is missing or
  // root's.
  bool ResolveAccount();
  void OnSignal(int signalNumber);
  void Log(int severity, const std::string& text) const;

  std::wstring m_serviceName;
  std::wstring m_displayName;
  std::unique_ptr<CSysLogWriter> m_log;
  std::vector<std::wstring> m_args;
  std::string m_accountUser = CServiceAccount::kDefaultUser;
  std::string m_accountGroup = CServiceAccount::kDefaultGroup;
  CServiceAccount m_account;
  bool m_bHasAccount = false;
  std::mutex m_statusLock;  // keeps status changes and their lines in one order
  std::atomic<DWORD> m_dwCurrentState;
  std::atomic<DWORD> m_dwExitCode;
  std::atomic<bool> m_bStopRequested;
  std::atomic<bool> m_bRunning;
};
