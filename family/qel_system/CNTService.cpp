// The service base; see CNTService.h.
#include "family/qel_system/CNTService.h"

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <syslog.h>

#include "family/qel_system/CServicePidFile.h"
#include "family/qel_system/CServiceReloadThread.h"
#include "family/qel_system/CServiceSignalDispatcher.h"
#include "family/qel_system/CSysLogWriter.h"
#include "platform/win/Utf8.h"
#include "platform/win/WinError.h"

namespace {

// The running service object. A process runs one service, and admin requests reach it from anywhere.
std::atomic<CNTService*> g_service{nullptr};

// What the service manager reports for a service whose main returned without reporting STOPPED.
constexpr DWORD kErrorProcessAborted = 1067;

// Event types map to syslog severities: errors to LOG_ERR, warnings and audit failures to
// LOG_WARNING, and audit successes to LOG_NOTICE. EVENTLOG_SUCCESS, EVENTLOG_INFORMATION_TYPE and
// any unknown type fall through to LOG_INFO.
int SeverityFor(WORD eventType) {
  switch (eventType) {
    case EVENTLOG_ERROR_TYPE: return LOG_ERR;
    case EVENTLOG_WARNING_TYPE:
    case EVENTLOG_AUDIT_FAILURE: return LOG_WARNING;
    case EVENTLOG_AUDIT_SUCCESS: return LOG_NOTICE;
    default: return LOG_INFO;
  }
}

// Every leading '-' is stripped and the rest is lowercased, so "--Install", "-INSTALL" and "-i"
// compare as "install" and "i". An argument of dashes only, such as "--", gives the empty string,
// which matches no option.
std::string OptionOf(const char* arg) {
  std::string option(arg);
  size_t start = option.find_first_not_of('-');
  option = start == std::string::npos ? std::string() : option.substr(start);
  for (char& c : option) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return option;
}

}  // namespace

// The display name and the log writer both read m_serviceName. This works because the header
// declares m_serviceName before m_displayName and m_log, so it is initialized first.
CNTService::CNTService(LPCTSTR lpServiceName, LPCTSTR lpDisplayName)
    : m_nControlsAccepted(0),
      m_serviceName(lpServiceName != nullptr ? lpServiceName : L""),
      m_displayName(lpDisplayName != nullptr ? lpDisplayName : m_serviceName),
      m_log(std::make_unique<CSysLogWriter>(amwin::ToUtf8(m_serviceName))),
      m_dwCurrentState(0),
      m_dwExitCode(0),
      m_bStopRequested(false),
      m_bRunning(false) {
  // The exchange succeeds only while g_service is null. A second object made while the first lives
  // is never registered, not even after the first is destroyed.
  CNTService* none = nullptr;
  g_service.compare_exchange_strong(none, this);
}

CNTService::~CNTService() {
  // g_service is cleared only when it still points at this object, so destroying an unregistered
  // object leaves the registered one in place.
  CNTService* self = this;
  g_service.compare_exchange_strong(self, nullptr);
}

CNTService* CNTService::AfxGetService() { return g_service.load(); }

const char* CNTService::StateName(DWORD dwState) {
  switch (dwState) {
    case SERVICE_STOPPED: return "STOPPED";
    case SERVICE_START_PENDING: return "START_PENDING";
    case SERVICE_STOP_PENDING: return "STOP_PENDING";
    case SERVICE_RUNNING: return "RUNNING";
    case SERVICE_CONTINUE_PENDING: return "CONTINUE_PENDING";
    case SERVICE_PAUSE_PENDING: return "PAUSE_PENDING";
    case SERVICE_PAUSED: return "PAUSED";
    default: return nullptr;
  }
}

void CNTService::Log(int severity, const std::string& text) const { m_log->Write(severity, text); }

BOOL CNTService::ReportStatus(DWORD dwCurrentState, DWORD dwWaitHint, DWORD dwErrExit) {
  const char* name = StateName(dwCurrentState);
  // An unknown state is refused before the lock is taken, so the stored state, the exit code and
  // the log are all left untouched.
  if (name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> hold(m_statusLock);
  m_dwCurrentState.store(dwCurrentState);
  m_dwExitCode.store(dwErrExit);
  std::string line = std::string("status ") + name;
  if (dwCurrentState == SERVICE_STOPPED) {
    line += " (exit code " + std::to_string(dwErrExit) + ")";
  } else {
    line += " (wait hint " + std::to_string(dwWaitHint) + " ms)";
  }
  // Only a STOPPED report with a nonzero exit code logs as an error. For example,
  // (SERVICE_STOPPED, 0, 1067) writes "status STOPPED (exit code 1067)" at LOG_ERR, while
  // (SERVICE_STOP_PENDING, 3000) writes "status STOP_PENDING (wait hint 3000 ms)" at LOG_INFO.
  bool failed = dwCurrentState == SERVICE_STOPPED && dwErrExit != 0;
  Log(failed ? LOG_ERR : LOG_INFO, line);
  return TRUE;
}

void CNTService::Pause() {
  if (GetCurrentState() != SERVICE_RUNNING) {
    Log(LOG_WARNING, "pause refused: the service is not running");
    return;
  }
  // The base only changes the reported state; it does no pausing work between the two reports.
  ReportStatus(SERVICE_PAUSE_PENDING);
  ReportStatus(SERVICE_PAUSED);
}

void CNTService::Continue() {
  if (GetCurrentState() != SERVICE_PAUSED) {
    Log(LOG_WARNING, "continue refused: the service is not paused");
    return;
  }
  ReportStatus(SERVICE_CONTINUE_PENDING);
  ReportStatus(SERVICE_RUNNING);
}

// Stop is called directly, without the m_bStopRequested check that OnSignal applies, so it can run
// again after a signal has already stopped the service.
void CNTService::Shutdown() { Stop(); }

void CNTService::OnReloadConfiguration() { Log(LOG_INFO, "reload requested; this service has nothing to reload"); }

void CNTService::AddToMessageLog(LPCTSTR lpszMessage, WORD wEventType, DWORD dwEventID) {
  std::string text = amwin::ToUtf8(lpszMessage != nullptr ? lpszMessage : L"");
  // The default id (DWORD)-1 adds nothing. Any other id is appended in hex, so 0x1F4 gives "
  // (event 0x000001F4)". A null message gives empty text.
  if (dwEventID != static_cast<DWORD>(-1)) {
    char id[32];
    std::snprintf(id, sizeof id, " (event 0x%08X)", dwEventID);
    text += id;
  }
  Log(SeverityFor(wEventType), text);
}

void CNTService::RegisterApplicationLog(LPCTSTR, DWORD) {}

void CNTService::DeregisterApplicationLog() {}

// Each of these four answers FALSE, so RegisterService exits with 1 for -install, -remove, -start
// and -end.
BOOL CNTService::InstallService() {
  std::string name = amwin::ToUtf8(m_serviceName);
  std::fprintf(stderr,
               "%s: nothing installed. The service is installed with its systemd unit: copy %s.service to "
               "/etc/systemd/system and run \"systemctl daemon-reload\" and \"systemctl enable %s\".\n",
               name.c_str(), name.c_str(), name.c_str());
  return FALSE;
}

BOOL CNTService::RemoveService() {
  std::string name = amwin::ToUtf8(m_serviceName);
  std::fprintf(stderr,
               "%s: nothing removed. The service is removed with systemd: run \"systemctl disable %s\" and "
               "delete /etc/systemd/system/%s.service.\n",
               name.c_str(), name.c_str(), name.c_str());
  return FALSE;
}

BOOL CNTService::StartupService() {
  std::string name = amwin::ToUtf8(m_serviceName);
  std::fprintf(stderr,
               "%s: not started. Start the service with \"systemctl start %s\", or run this program "
               "without options to run it in the foreground.\n",
               name.c_str(), name.c_str());
  return FALSE;
}

BOOL CNTService::EndService() {
  std::string name = amwin::ToUtf8(m_serviceName);
  std::fprintf(stderr,
               "%s: not ended. End the service with \"systemctl stop %s\", or send SIGTERM to its process.\n",
               name.c_str(), name.c_str());
  return FALSE;
}

int CNTService::RegisterService(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.push_back(argv[i] != nullptr ? argv[i] : "");
  std::string error;
  // --user and --group are taken out first, so args[1] is the first remaining argument. For
  // example, "prog --user svc cfg" becomes ["prog", "cfg"].
  if (!CServiceAccount::TakeOptions(args, m_accountUser, m_accountGroup, error)) {
    std::fprintf(stderr, "%s: %s\n", amwin::ToUtf8(m_serviceName).c_str(), error.c_str());
    return 2;
  }
  m_args.clear();
  for (const std::string& arg : args) m_args.push_back(amwin::FromUtf8(arg));
  // The service runs when there is no argument, when the first is empty, or when it does not start
  // with '-'.
  if (args.size() < 2 || args[1].empty() || args[1][0] != '-') return StartDispatcher() ? 0 : 1;

  std::string option = OptionOf(args[1].c_str());
  if (option == "install" || option == "i") return InstallService() ? 0 : 1;
  if (option == "remove" || option == "uninstall" || option == "u") return RemoveService() ? 0 : 1;
  if (option == "start" || option == "s") return StartupService() ? 0 : 1;
  if (option == "end" || option == "stop" || option == "e") return EndService() ? 0 : 1;
  // m_args is already filled at this point, so DebugService keeps the filtered arguments, with
  // "-debug" itself as argv[1], rather than the raw argc and argv.
  if (option == "debug" || option == "d") return DebugService(argc, argv) ? 0 : 1;

  std::string name = amwin::ToUtf8(m_serviceName);
  // "-h", "--help" and "-?" print the usage to stdout and exit with 0. Any other unknown option
  // prints an error and the usage to stderr and exits with 2.
  bool help = option == "help" || option == "h" || option == "?";
  std::FILE* out = help ? stdout : stderr;
  if (!help) std::fprintf(out, "%s: unknown option \"%s\"\n", name.c_str(), args[1].c_str());
  std::fprintf(out,
               "usage: %s [--user NAME] [--group NAME] [-debug] [arguments]   runs the service in the foreground "
               "(SIGTERM stops it, SIGHUP reloads its configuration); started by root it runs as NAME (default "
               "amgate:amgate)\n"
               "       -install, -remove, -start, -end are done by systemd with the unit %s.service\n",
               name.c_str(), name.c_str());
  return help ? 0 : 2;
}

BOOL CNTService::StartDispatcher() { return RunInForeground(); }

BOOL CNTService::DebugService(int argc, char** argv) {
  // m_args is empty only when DebugService is called without RegisterService. The raw argv is then
  // used, with --user and --group still in it and the default account names.
  if (m_args.empty()) {
    for (int i = 0; i < argc; ++i) m_args.push_back(amwin::FromUtf8(argv[i] != nullptr ? argv[i] : ""));
  }
  return RunInForeground();
}

// SIGTERM and SIGINT arrive here on the dispatcher thread, and SIGHUP arrives on the reload thread
// through the lambda in RunInForeground.
void CNTService::OnSignal(int signalNumber) {
  if (!m_bRunning.load()) return;  // the service's main has returned: nothing left to stop or reload
  // A Stop or reload that throws must not take the signal thread, and with it the process, down.
  try {
    if (signalNumber == SIGHUP) {
      Log(LOG_INFO, "SIGHUP received: reloading the configuration");
      OnReloadConfiguration();
      return;
    }
    // Only the first stop signal calls Stop, and the flag is reset only when a run starts. A
    // SIGHUP returns before this check, so reloads still run while a stop is under way.
    if (m_bStopRequested.exchange(true)) {
      Log(LOG_WARNING, std::string("SIG") + sigabbrev_np(signalNumber) + " received: stop already under way");
      return;
    }
    // sigabbrev_np gives the name without its "SIG" prefix, so SIGTERM logs "SIGTERM received:
    // stopping".
    Log(LOG_INFO, std::string("SIG") + sigabbrev_np(signalNumber) + " received: stopping");
    Stop();
  } catch (const std::exception& e) {
    Log(LOG_ERR, std::string("handling a signal failed: ") + e.what());
  } catch (...) {
    Log(LOG_ERR, "handling a signal failed with an exception of unknown type");
  }
}

bool CNTService::ResolveAccount() {
  // When not root, the method succeeds with no account, so GetServiceAccount answers null and the
  // service keeps its current user.
  m_bHasAccount = false;
  if (!CServiceAccount::IsRoot()) return true;
  std::string error;
  if (!m_account.Resolve(m_accountUser, m_accountGroup, error)) {
    Log(LOG_ERR, "cannot start: " + error);
    return false;
  }
  if (m_account.IsRootAccount()) {
    Log(LOG_ERR, "cannot start: the service would run as root (user " + m_accountUser + " uid " +
                     std::to_string(m_account.GetUid()) + ", group " + m_account.GetGroupName() + " gid " +
                     std::to_string(m_account.GetGid()) + "); name its own account with --user and --group");
    return false;
  }
  m_bHasAccount = true;
  return true;
}

BOOL CNTService::RunInForeground() {
  std::vector<LPTSTR> argv;
  // argv points into the strings of m_args and ends with a null entry, like a C argv, so m_args
  // must not change while Run uses it.
  for (std::wstring& arg : m_args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  if (!ResolveAccount()) return FALSE;
  // One copy of a service at a time; the mark tells amsc that it runs and whom to signal.
  const CServicePidFile mark(amwin::ToUtf8(m_serviceName),
                             m_bHasAccount ? m_account.GetGid() : static_cast<gid_t>(-1));
  if (!mark.Held()) {
    Log(LOG_ERR, "cannot start: " + mark.Error());
    return FALSE;
  }
  // These resets let the same object run again. A state of 0 means no report has been made yet.
  m_bStopRequested.store(false);
  m_dwCurrentState.store(0);
  m_dwExitCode.store(0);
  try {
    // m_bRunning is set before the signal threads exist. It is cleared as soon as Run returns,
    // before those threads are destroyed at the end of the scope, so a signal that arrives during
    // teardown is ignored by OnSignal.
    m_bRunning.store(true);
    // Declared first, ended last: the dispatcher hands it no more requests once it is gone.
    CServiceReloadThread reloads([this] { OnSignal(SIGHUP); });
    CServiceSignalDispatcher signals([this, &reloads](int signalNumber) {
      if (signalNumber == SIGHUP) {
        reloads.Request();
      } else {
        OnSignal(signalNumber);
      }
    });
    // argc counts m_args and leaves out argv's final null entry.
    Run(static_cast<DWORD>(m_args.size()), argv.data());
    m_bRunning.store(false);
  } catch (const std::exception& e) {
    m_bRunning.store(false);
    Log(LOG_ERR, std::string("the service ended by an exception: ") + e.what());
  } catch (...) {
    m_bRunning.store(false);
    Log(LOG_ERR, "the service ended by an exception of unknown type");
  }
  if (GetCurrentState() != SERVICE_STOPPED) {
    // The main returned (or failed) without reporting STOPPED: the service ended abnormally.
    ReportStatus(SERVICE_STOPPED, 0, kErrorProcessAborted);
    return FALSE;
  }
  // Run reporting STOPPED with exit code 3 gives FALSE, and RegisterService then returns 1. This
  // also holds when Run threw after reporting STOPPED.
  return GetExitCode() == 0 ? TRUE : FALSE;
}
