// The service frame of the receive service.
#include "receiveservice/service/CFerrinSvc.h"

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "family/ordalogging/CLogThread.h"
#include "family/propstore/DataManager.h"
#include "family/propstore/IDataStore.h"
#include "family/qelplatform/Tracer.h"
#include "family/qelregistry/SMTPRegistry.h"
#include "receiveservice/base/ServiceLog.h"
#include "receiveservice/service/amReceiveServiceControlThread.h"
#include "receiveservice/smtp/amSMTP_ServerConfigFactory.h"

#include "generated/ORDARCV_messages.h"

using namespace ordarcv;

namespace {
constexpr DWORD kEventId = 0xC0000002;
constexpr int kMaxDataSourceRetries = 18;
constexpr int kMaxListenerAttempts = 10;
// The exit code of a service that stopped itself because it could not serve (Windows' service-specific error).
constexpr DWORD kStoppedByFailure = 1066;
}  // namespace

CFerrinSvc::CFerrinSvc(LPCTSTR lpServiceName, LPCTSTR lpDisplayName)
    : CNTService(lpServiceName, lpDisplayName),
      m_bStopEvent(false),
      m_bStopEventCreated(false),
      m_pLogThread(nullptr),
      m_pControlThread(nullptr),
      m_strServiceName(lpServiceName),
      m_RetryWait(SMTPRegistry().getListenerRetryMilliseconds()) {
  Tracer::TraceLocation("CFerrinSvc constructor\n");
  std::wstring dsn = SMTPRegistry().getDSN();
  m_strDataSource = dsn.empty() ? std::wstring() : L"DSN=" + dsn;
}

CFerrinSvc::~CFerrinSvc() {
  Tracer::TraceLocation("CFerrinSvc destructor\n");
  if (m_pControlThread != nullptr) {
    m_pControlThread->Shutdown();
    delete m_pControlThread;
    m_pControlThread = nullptr;
  }
  if (m_pLogThread != nullptr) m_pLogThread->DeleteLogObjects();
}

// Blocks for at most `wait` and returns early once SetStopEvent sets the flag. The predicate makes
// an already-set flag return at once and ignores spurious wake-ups.
bool CFerrinSvc::WaitForStop(std::chrono::milliseconds wait) {
  std::unique_lock lock(m_StopMutex);
  return m_StopCondition.wait_for(lock, wait, [this] { return m_bStopEvent; });
}

// Does nothing unless Run has marked the event created. A Stop that arrives before Run starts, or
// after Run has stopped waiting, therefore leaves no stale flag behind.
void CFerrinSvc::SetStopEvent() {
  std::lock_guard lock(m_StopMutex);
  if (!m_bStopEventCreated) return;
  m_bStopEvent = true;
  m_StopCondition.notify_all();
}

void CFerrinSvc::Run(DWORD /*argc*/, LPTSTR* /*argv*/) {
  ReportStatus(SERVICE_START_PENDING, 3000, 0);
  {
    // The flag is cleared on every Run so a stop from an earlier run cannot end this one at once.
    // From here on SetStopEvent takes effect.
    std::lock_guard lock(m_StopMutex);
    m_bStopEvent = false;
    m_bStopEventCreated = true;
  }
  m_pLogThread = CLogThread::Instance();
  std::unique_ptr<DataManager> dataManager;
  // Each attempt builds a fresh DataManager. A nonzero LoadConfigData result ends the loop.
  // Nineteen failed loads, each followed by a 5-second wait, give up after about 95 seconds.
  for (int attempts = 0;;) {
    dataManager = std::make_unique<DataManager>(false);
    std::wstring source = m_strDataSource + L";";
    if (dataManager->LoadConfigData(source.c_str(), L"[ConfigData]", L"[ConfigDataMap]", 270) != 0) break;
    // A stop requested during the wait ends Run here, before any log objects or listeners exist.
    if (WaitForStop(std::chrono::seconds(5))) return;
    // Repeating the pending status keeps the 3000 ms wait hint from running out while the loads
    // are retried.
    ReportStatus(SERVICE_START_PENDING, 3000, 0);
    if (++attempts > kMaxDataSourceRetries) {
      AddToMessageLog(L"Service failed to start, No data source available...", EVENTLOG_ERROR_TYPE, kEventId);
      return;
    }
  }
  // Log objects are looked up as the prefix plus 1, 2, 3 and so on, for example ReceiveLogObject1
  // and then ReceiveLogObject2. The first missing or null store ends the loop, so a gap in the
  // numbering hides every object after it.
  for (int n = 1;; ++n) {
    IDataStore* node = nullptr;
    std::wstring name = m_strLogObjectPrefix + std::to_wstring(n);
    if (!dataManager->GetDataStore(name.c_str(), node) || node == nullptr) break;
    m_pLogThread->CreateLogObjects(node, CString(m_strServiceName.c_str()), this);
  }
  // The data manager is freed before serving. It was needed only to build the log objects above.
  dataManager.reset();
  // A control thread that was never created counts as a failed start, and so does one whose Start
  // returns false.
  if (m_pControlThread == nullptr || !m_pControlThread->Start(SMTPRegistry().getServerThreadPoolCount())) {
    // A service that cannot load its configuration, or cannot serve as its account, receives no mail: it stops
    // rather than run empty. The service log says which.
    AddToMessageLog(L"Service failed to start, see the receive service log", EVENTLOG_ERROR_TYPE, kEventId);
    ReportStatus(SERVICE_STOPPED, 3000, kStoppedByFailure);
    return;
  }
  ReportStatus(SERVICE_RUNNING, 3000, 0);
  // The TLS loop runs to its end before the plain listener is tried, so the two loops' retry waits
  // add up.
  OpenListenerWithRetries(true);
  OpenListenerWithRetries(false);
  {
    // Blocks until SetStopEvent. Clearing the created mark under the same lock makes later
    // SetStopEvent calls do nothing.
    std::unique_lock lock(m_StopMutex);
    m_StopCondition.wait(lock, [this] { return m_bStopEvent; });
    m_bStopEventCreated = false;
  }
  // Reports 0 unless a listener gave up for want of its port.
  ReportStatus(SERVICE_STOPPED, 3000, m_dwStopError);
}

// Each pass checks for a stop and then asks the control thread whether the listener is still
// needed. It waits m_RetryWait before every open attempt. Counts 1 to 9 each try to open. At count
// 10 the loop gives up after the tenth wait, which comes to about ten minutes with the one-minute
// default.
void CFerrinSvc::OpenListenerWithRetries(bool tls) {
  amReceiveServiceControlThread& control = *m_pControlThread;
  HMODULE module = GetReceiveMessageModule();
  for (int count = 1;; ++count) {
    {
      std::lock_guard lock(m_StopMutex);
      if (m_bStopEvent) return;
    }
    if (tls ? !control.NeedsTlsListener() : !control.NeedsPlainListener()) return;
    int32_t port = tls ? control.GetTlsPort() : control.GetPlainPort();
    // The retry notice is logged only on the first pass, not on every retry.
    if (count == 1)
      LogResourceMessage(module, LogCategory::kService, LogSeverity::kNormal, MSG_PORT_IN_USE_RETRY, port);
    if (WaitForStop(m_RetryWait)) return;
    if (count + 1 > kMaxListenerAttempts) {
      // Need is checked again after the last wait. The error log and the failure exit code are
      // written only if the listener is still missing, but Stop runs either way.
      if (tls ? control.NeedsTlsListener() : control.NeedsPlainListener()) {
        LogResourceMessage(module, LogCategory::kService, LogSeverity::kNormal, MSG_PORT_IN_USE, port);
        std::wstring text = L"The SMTP port (" + std::to_wstring(port) +
                            L") is already in use! Corvane QEL Receive service cannot run while another process is "
                            L"using this port.";
        AddToMessageLog(text.c_str(), EVENTLOG_ERROR_TYPE, kEventId);
        // Stopped for want of its port: not a clean stop.
        m_dwStopError = kStoppedByFailure;
      }
      // Stop ends with SetStopEvent, which wakes the final wait in Run.
      Stop();
      return;
    }
    // A failed open loops back to the stop check and then waits again.
    if (tls ? control.OpenTlsListener() : control.OpenPlainListener()) {
      LogResourceMessage(module, LogCategory::kService, LogSeverity::kNormal, MSG_PORT_OPENED, port);
      return;
    }
  }
}

// Reports pending, saves the log objects, shuts the control thread down, and only then wakes Run,
// so SERVICE_STOPPED is the last status sent.
void CFerrinSvc::Stop() {
  ReportStatus(SERVICE_STOP_PENDING, 5000, 0);
  if (m_pLogThread != nullptr) {
    Tracer::TraceLocation("CFerrinSvc::Stop() Serialize Log to bin file\n");
    m_pLogThread->SerializeLogObjects();
  }
  if (m_pControlThread != nullptr) m_pControlThread->Shutdown();
  SetStopEvent();
}

// Only wakes Run. Unlike Stop, it saves no logs and leaves the control thread to the destructor.
void CFerrinSvc::Shutdown() { SetStopEvent(); }

// SIGHUP: the same reload as the console's request.
void CFerrinSvc::OnReloadConfiguration() {
  // A reload is ignored when no control thread exists.
  if (m_pControlThread == nullptr) return;
  m_pControlThread->ReloadConfiguration();
}
