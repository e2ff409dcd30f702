// The receive service's control thread: configuration load, listeners, timers, pause, resume, shutdown.
#include "receiveservice/service/amReceiveServiceControlThread.h"

#include <dirent.h>
#include <pwd.h>
#include <openssl/crypto.h>
#include <openssl/ssl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <ctime>
#include <future>
#include <memory>
#include <thread>

#include "Common/amACEFramework/amACEFileManager.h"
#include "Common/amACEFramework/amInetAddr.h"
#include "Common/amACEFramework/amACE_SSLContext_Manager.h"
#include "Common/amACEFramework/amProactor.h"
#include "Common/amACEFramework/amSSLContext.h"
#include "dashboardevents/ConnectionConfiguration.h"
#include "family/qelregistry/ConfigConnection.h"
#include "family/certstore/CCertificateManagementData.h"
#include "family/certstore/amcertdesk.h"
#include "dashboardevents/MessageTask.h"
#include "family/amsenderauth/amEmailAuthManager.h"
#include "family/kyr/CUtils.h"
#include "family/kyr/FerrinFile.h"
#include "family/kyr/PathValidation.h"
#include "family/kyr/amQueueEntryManager.h"
#include "family/kyrperfmon/PerfMon.h"
#include "family/ordalogging/CLogThread.h"
#include "family/ordalogging/IDBLogMessage.h"
#include "family/propstore/DataManager.h"
#include "family/propstore/OdbcSource.h"
#include "family/qel_system/CServiceAccount.h"
#include "family/qel_system/CNTService.h"
#include "family/qel_system/CTrustedFolder.h"
#include "family/qelplatform/Tracer.h"
#include "family/qelregistry/QELRegistry.h"
#include "family/qelregistry/SMTPRegistry.h"
#include "platform/com/ComApi.h"
#include "family/sysconfig/DashBoardConfig.h"
#include "platform/win/CodePage.h"
#include "platform/win/InstallRoot.h"
#include "platform/win/Utf8.h"
#include "platform/win/WinError.h"
#include "receivepolicy/RBLProxy.h"
#include "receiveservice/base/ConfigHelpers.h"
#include "receiveservice/base/ReceiveServiceState.h"
#include "receiveservice/base/ServiceLog.h"
#include "receiveservice/directory/amLDAPCacheDumpThread.h"
#include "receiveservice/directory/amLDAPManager.h"
#include "receiveservice/service/amReceiveAcceptor.h"
#include "receiveservice/service/amSMTPSReceiveAcceptor.h"
#include "receiveservice/smtp/amSMTP_Command_DATA.h"
#include "receiveservice/smtp/amSMTP_ServerConfig.h"
#include "receiveservice/smtp/amSMTP_ServerConfigFactory.h"

#include "generated/ORDARCV_messages.h"

using namespace ordarcv;

namespace {

// Only at start: the counters of sessions open across a reload or a stop are lowered when those sessions end.
void ClearCounters() {
  for (DWORD index = 12; index <= 22; index += 2) PM_SetPerformanceCounter(index, 0);
}

void Log(DWORD id) { LogResourceMessage(GetReceiveMessageModule(), LogCategory::kService, LogSeverity::kNormal, id); }

std::string CurrentUserName() {
  const passwd* entry = getpwuid(geteuid());
  return entry != nullptr ? entry->pw_name : std::to_string(geteuid());
}

}  // namespace

amReceiveServiceControlThread::amReceiveServiceControlThread(int32_t plainPort, int32_t backlog,
                                                             const CServiceAccount* account)
    : m_pPlainListener(nullptr),
      m_pTlsListener(nullptr),
      m_nBacklog(backlog),
      m_nPlainPort(plainPort),
      m_nTlsPort(0),
      m_strServiceName(L"ORDARCV"),
      m_strLogObjectPrefix(L"ReceiveLogObject"),
      m_nStartTime(static_cast<int64_t>(time(nullptr))),
      m_nWorkerThreads(0),
      m_HeartbeatTimer(HeartBeat::RECEIVE),
      m_pAccount(account) {
  ClearCounters();
  m_nStartTime.store(static_cast<int64_t>(time(nullptr)));
  if (!InRootPhase()) OpenProcessObjects();
  Tracer::TraceLocation("amReceiveServiceControlThread constructor called\n");
}

void amReceiveServiceControlThread::OpenProcessObjects() {
  if (m_bProcessObjectsOpen) return;
  m_bProcessObjectsOpen = true;
  Tracer::TraceLocation("Init QEL Performance Monitor dll");
  PM_OpenPerformanceData();
  // A pipe that cannot be made leaves the service without its console, not without mail.
  if (!m_AdminRequestHandler.Init(this)) Tracer::TraceError("Admin request pipe could not be created\n");
  m_pDumpThread = std::make_unique<amLDAPCacheDumpThread>();
  if (!m_pDumpThread->Start()) Tracer::TraceError("The directory cache dump thread could not be started\n");
}

amReceiveServiceControlThread::~amReceiveServiceControlThread() {
  m_AdminRequestHandler.Close();
  Shutdown();
  CloseListeners();
  m_DailyTimer.Cancel();
  m_MaliciousIPTimer.CancelTimer();
  m_CertExpiryTimer.CancelTimer();
  m_ConnectionCountTimer.CancelTimer();
  m_HeartbeatTimer.CancelTimer();
  m_LdapUpdateTimer.CancelTimer();
}

bool amReceiveServiceControlThread::Start(int32_t workerThreads) {
  m_nWorkerThreads = workerThreads;
  if (IsRunning()) return false;
  {
    std::lock_guard lock(m_StopMutex);
    m_bStopRequested = false;
  }
  m_bLeftoversSwept = false;
  TightenInstallation();
  // The blacklist proxy that the first LoadConfig makes creates its engine through COM on this thread. The
  // thread stays in COM for the life of the process (the engine objects are free-threaded).
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) Tracer::TraceError("CoInitializeEx failed\n");
  if (!LoadConfig()) {
    Log(MSG_CONFIGURATION_LOAD_FAILED);
    return false;
  }
  // Started as the account (systemd, run.sh), as a start by root after its switch: a received folder the service
  // cannot use stops it.
  if (!InRootPhase() && !ReachesFolders(*amSMTP_ServerConfigFactory::Instance().GetCurrent(), CurrentUserName())) {
    return false;
  }
  amEmailAuthManager::GetInstance()->CreateAuthenticationObjects();
  m_DailyTimer.Schedule();
  std::shared_ptr<amSMTP_ServerConfig> current = amSMTP_ServerConfigFactory::Instance().GetCurrent();
  if (RBLProxy* proxy = ReceiveServiceState::GetRBLProxy()) {
    proxy->setConfig(&current->config);
    proxy->reset();
  }
  m_CertExpiryTimer.SetInterval(3600);
  m_CertExpiryTimer.Schedule();
  m_CertExpiryTimer.SetOwner(this);
  m_MaliciousIPTimer.SetInterval(30);
  m_MaliciousIPTimer.Schedule();
  m_HeartbeatTimer.SetInterval(5);
  m_HeartbeatTimer.Schedule();
  m_LdapUpdateTimer.SetInterval(300);
  m_LdapUpdateTimer.Schedule();
  Log(MSG_SERVICE_STARTED);
  ClearCounters();
  SMTPRegistry registry;
  Log(registry.isTrueSourceDisabled() ? MSG_TRUE_SOURCE_DISABLED : MSG_TRUE_SOURCE_ENABLED);
  if (registry.openRelayForceConnectionMgmt()) Log(MSG_OPEN_RELAY_MANAGEMENT_FORCED);
  // Before the workers: no connection is served as root.
  if (InRootPhase() && !SwitchToServiceAccount(*current)) return false;
  OpenProcessObjects();
  // Read as the account: a key path left in the configuration by an earlier version never reaches a
  // root-only key. No connection is accepted before the workers start.
  SetUpSSLContext(current);
  return amServiceControlThread::Start(workerThreads);
}

bool amReceiveServiceControlThread::InRootPhase() const { return m_pAccount != nullptr && CServiceAccount::IsRoot(); }

void amReceiveServiceControlThread::TightenInstallation() {
  std::vector<std::string> tightened;
  const std::string root = amwin::InstallRoot();
  if (amwin::TightenMode(root, amwin::kPrivateFolderMode)) tightened.push_back(root);
  TightenEmbeddedStore(CString(GetConfigConnectionString()), tightened);
  for (const std::string& path : tightened) {
    LogResourceMessage(GetReceiveMessageModule(), LogCategory::kService, LogSeverity::kNormal,
                       MSG_OTHER_USERS_ACCESS_REMOVED, amwin::FromUtf8(path).c_str());
  }
}

bool amReceiveServiceControlThread::SwitchToServiceAccount(const amSMTP_ServerConfig& config) {
  const CServiceAccount& account = *m_pAccount;
  std::string error;
  account.AdmitGroup(amwin::InstallRoot());
  HandOverAccountFolders(account, config);
  // The day's log file is open before the switch: what is said after it (why the service stops, say) reaches
  // the log even where the account could not open the file itself.
  CLogThread::Instance()->Flush();
  if (!account.Switch(error)) {
    LogResourceMessage(GetReceiveMessageModule(), LogCategory::kService, LogSeverity::kNormal,
                       MSG_SERVICE_USER_FAILED, amwin::FromUtf8(error).c_str());
    return false;
  }
  // Root's trace file is root's alone: the account writes its own.
  Tracer::GetInstance().ReleaseFile();
  // A configured folder outside the root is the account's to make and sweep; one it cannot use stops the start.
  PrepareReceivedFolders(config);
  if (!ReachesFolders(config, account.GetUserName())) return false;
  LogResourceMessage(GetReceiveMessageModule(), LogCategory::kService, LogSeverity::kNormal, MSG_RUNS_AS_USER,
                     amwin::FromUtf8(account.GetUserName()).c_str());
  return true;
}

void amReceiveServiceControlThread::HandOverAccountFolders(const CServiceAccount& account,
                                                           const amSMTP_ServerConfig& config) {
  static constexpr const char* kAccountFolders[] = {"log", "run", "queue", "tmp", "reports"};
  const CTrustedFolder root(amwin::InstallRoot());
  for (const char* folder : kAccountFolders) account.Adopt(root, {folder});
  for (const std::wstring& folder : {config.config.getRecievedPath(), amSMTP_Command_DATA::TemporaryFolder(config)}) {
    std::vector<std::string> components;
    if (!root.Below(amwin::ToUtf8(folder), components)) continue;  // outside: the account's own business
    // Only inside the account's own folders: the rest of the root (configuration, programs) stays root's, and a
    // folder named there is one the account cannot reach, which stops the start.
    const bool accounts = std::any_of(std::begin(kAccountFolders), std::end(kAccountFolders),
                                      [&](const char* own) { return components.front() == own; });
    if (!accounts) continue;
    account.MakeAndAdopt(root, components);  // a link on the way stops it; the account's check then says so
  }
}

void amReceiveServiceControlThread::PrepareReceivedFolders(const amSMTP_ServerConfig& config) {
  const std::wstring& received = config.config.getRecievedPath();
  // A fresh installation has no received folder yet; without it every message would be refused.
  FerrinMakeDir(received.c_str());
  FerrinMakeDir(amSMTP_Command_DATA::TemporaryFolder(config).c_str());
  if (!ValidatePath(received.c_str())) {
    std::string error = strerror(errno);
    LogResourceMessage(GetReceiveMessageModule(), LogCategory::kService, LogSeverity::kNormal,
                       MSG_INVALID_RECEIVED_FOLDER, received.c_str(), amwin::FromUtf8(error).c_str());
  }
  if (!m_bLeftoversSwept) {
    // No session runs yet: every temporary file there belongs to a process that died.
    m_bLeftoversSwept = true;
    if (const int removed = DeleteLeftoverTempFiles(config); removed > 0) {
      LogResourceMessage(GetReceiveMessageModule(), LogCategory::kService, LogSeverity::kNormal,
                         MSG_TEMPORARY_FILES_REMOVED, removed, received.c_str());
    }
  }
}

bool amReceiveServiceControlThread::ReachesFolders(const amSMTP_ServerConfig& config, const std::string& user) {
  const std::string unreachable = FirstUnreachableFolder(config);
  if (unreachable.empty()) return true;
  // Every message would be refused with 452 and nothing would say why.
  LogResourceMessage(GetReceiveMessageModule(), LogCategory::kService, LogSeverity::kNormal,
                     MSG_SERVICE_USER_CANNOT_REACH, amwin::FromUtf8(unreachable).c_str(),
                     amwin::FromUtf8(user).c_str());
  return false;
}

std::string amReceiveServiceControlThread::FirstUnreachableFolder(const amSMTP_ServerConfig& config) {
  const std::string root = amwin::InstallRoot();
  if (access(root.c_str(), X_OK) != 0) return root;
  for (const std::wstring& folder : {config.config.getRecievedPath(), amSMTP_Command_DATA::TemporaryFolder(config)}) {
    const std::string path = amwin::ToUtf8(folder);
    if (access(path.c_str(), W_OK | X_OK) != 0) return path;
  }
  return {};
}

bool amReceiveServiceControlThread::LoadConfig() {
  auto snapshot = std::make_shared<amSMTP_ServerConfig>();
  std::unique_ptr<DataManager> dataManager = OpenDataStore();
  if (!dataManager) {
    Tracer::TraceError("amReceiveServiceControlThread::LoadConfig()\n");
    return false;
  }
  snapshot->config.readConfigData(dataManager.get());
  LogRefusedTlsDomains(snapshot->config);
  ApplyDashboardConfig(*dataManager);
  Tracer::TraceLocation("Loading control thread props\n");
  // Root makes and sweeps nothing the configuration names: the account does it once it has switched.
  if (!InRootPhase()) PrepareReceivedFolders(*snapshot);
  std::vector<std::wstring> protectedDomains;
  for (const ProtectedDomain& domain : snapshot->config.getProtectedDomains()) {
    protectedDomains.push_back(domain.getDomain());
  }
  IDBLogMessage::SetProtectedDomainList(protectedDomains);
  ApplyCertificateState(*snapshot, *dataManager);
  ApplyHostName(*snapshot);
  ApplyRegistrySettings(*snapshot);
  ApplyDirectorySettings(*snapshot, *dataManager);
  if (MessageTask* task = MessageTask::GetInstance())
    task->PostMessage(new ConnectionConfiguration(snapshot->config.isAmbrelReputationEnabled()));
  amSMTP_ServerConfigFactory::Instance().SetCurrent(snapshot);
  ApplyListenersAsWorker(*snapshot);
  ApplyQueueFolders(*snapshot);
  if (RBLProxy* proxy = ReceiveServiceState::GetRBLProxy()) {
    proxy->setConfig(&snapshot->config);
    proxy->reset();
  } else {
    ReceiveServiceState::SetRBLProxy(std::make_unique<RBLProxy>(&snapshot->config));
  }
  return true;
}

void amReceiveServiceControlThread::LogRefusedTlsDomains(const ReceiveServiceConfig& config) {
  for (const TLSDomain& domain : config.getTLSDomains()) {
    if (domain.getRefusedEntry().empty()) continue;
    LogResourceMessage(GetReceiveMessageModule(), LogCategory::kService, LogSeverity::kNormal, MSG_TLS_DOMAIN_REFUSED,
                       domain.getRefusedEntry().c_str(), domain.getDomain().c_str());
  }
}

void amReceiveServiceControlThread::ReloadConfiguration() {
  // SIGHUP and the console's request come on different threads: one reload at a time.
  std::lock_guard lock(m_ReloadMutex);
  if (StopRequested()) return;
  // A load given up (the service stops while the store is unreachable) keeps the configuration in force.
  if (!LoadConfig()) return;
  SetUpSSLContext(amSMTP_ServerConfigFactory::Instance().GetCurrent());
  Log(MSG_CONFIGURATION_RELOADED);
}

void amReceiveServiceControlThread::ApplyDirectorySettings(amSMTP_ServerConfig& config, DataManager& dataManager) {
  config.directoryConnections.clear();
  if (!config.config.isDHADetectionEnabled()) return;
  IDataStore* node = nullptr;
  CStringList names;
  if (dataManager.GetDataStore(L"LDAPConnections", node)) ReadDataStoreStringList(node, L"Moniker", names);
  for (POSITION pos = names.GetHeadPosition(); pos != nullptr;) {
    const CString& name = names.GetNext(pos);
    if (!name.IsEmpty()) config.directoryConnections.push_back(name.GetStdString());
  }
  // Harvest detection is on but has no directory to ask.
  if (config.directoryConnections.empty()) {
    Log(MSG_HARVEST_DETECTION_NO_LDAP);
    return;
  }
  CStringList connections;
  for (const std::wstring& name : config.directoryConnections) connections.AddTail(CString(name));
  amLDAPManager::GetInstance()->InitFrom(connections, dataManager);
}

std::unique_ptr<DataManager> amReceiveServiceControlThread::OpenDataStore() {
  std::wstring source = GetConfigConnectionString();
  for (bool first = true;; first = false) {
    auto dataManager = std::make_unique<DataManager>(false);
    if (dataManager->LoadConfigData(source.c_str(), L"[ConfigData]", L"[ConfigDataMap]", 270) != 0) return dataManager;
    LogResourceMessage(GetReceiveMessageModule(), LogCategory::kService, LogSeverity::kNormal,
                       MSG_CONTROL_THREAD_INIT_FAILED, source.c_str());
    if (first) {
      std::wstring text = L"Receive control thread failed to initialize " + source;
      if (CNTService* service = CNTService::AfxGetService())
        service->AddToMessageLog(text.c_str(), EVENTLOG_ERROR_TYPE, 0xC0000002);
    }
    if (WaitForStopRequest(30)) return nullptr;
  }
}

bool amReceiveServiceControlThread::StopRequested() {
  std::lock_guard lock(m_StopMutex);
  return m_bStopRequested;
}

bool amReceiveServiceControlThread::WaitForStopRequest(int seconds) {
  std::unique_lock lock(m_StopMutex);
  return m_StopCondition.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_bStopRequested; });
}

void amReceiveServiceControlThread::ApplyCertificateState(amSMTP_ServerConfig& config, DataManager& dataManager) {
  config.certificateId.clear();
  SMTPRegistry registry;
  if (!registry.usePermanentCertificate()) {
    CCertificateManagementData certificates;
    certificates.readConfigData(&dataManager);
    if (certificates.IsCertificateInstalled()) config.certificateId = amwin::FromUtf8(certificates.GetCertificateIDString());
    config.certificateAvailable = !config.certificateId.empty();
    return;
  }
  struct stat info {};
  config.certificateAvailable = stat(amwin::ToUtf8(registry.getPEMCertificateFolder()).c_str(), &info) == 0 &&
                                stat(amwin::ToUtf8(registry.getPEMCertificateFile()).c_str(), &info) == 0 &&
                                stat(amwin::ToUtf8(registry.getPEMCertificatePrivateKeyFile()).c_str(), &info) == 0;
}

void amReceiveServiceControlThread::ApplyRegistrySettings(amSMTP_ServerConfig& config) {
  const std::wstring root = QELRegistry::getRootKeyPath();
  config.registryText = amwin::WideToNarrow(root.substr(root.find_last_of(L'\\') + 1));
  const std::wstring version = QELRegistry::getProductVersion();
  if (!version.empty()) config.registryText += " " + amwin::WideToNarrow(version);
}

void amReceiveServiceControlThread::ApplyHostName(amSMTP_ServerConfig& config) {
  std::string name = config.config.useDefaultComputerName()
                         ? CUtils::GetLocalHostName()
                         : amwin::WideToNarrow(config.config.getComputerNameToUse());
  config.serverName = std::string_view(name);
}

void amReceiveServiceControlThread::ApplyQueueFolders(const amSMTP_ServerConfig& config) {
  amQueueEntryManager* queues = amQueueEntryManager::GetInstance();
  const ReceiveServiceConfig& rc = config.config;
  queues->SetQueues(rc.getRecievedPath().c_str(), L"", L"");
  const ThresholdAlertParams& alert = rc.getThresholdAlertParams();
  queues->SetAlertThreshold(0, L".msg", static_cast<int32_t>(alert.getLevel()), alert.isEnabled());
  queues->SetAlertLogFormat(
      L"Receive Service on %1 has detected that it has %2!d!  messages pending to be processed and has exceeded "
      L"threshold level of %3!d! - please check the status of the Rules Service.");
  queues->Start();
  queues->InitThresholdAlert();
}

void amReceiveServiceControlThread::ApplyDashboardConfig(DataManager& dataManager) {
  DashBoardConfig config;
  config.readConfigData(&dataManager);
  m_ConnectionCountTimer.CancelTimer();
  if (MessageTask* task = MessageTask::GetInstance()) task->initAndStart(config, true);
  m_ConnectionCountTimer.SetInterval(5);
  m_ConnectionCountTimer.Schedule();
}

bool amReceiveServiceControlThread::OpenListener(int32_t port, amReceiveAcceptor& acceptor) {
  std::wstring bindTo = SMTPRegistry().getIPAddressToBindTo();
  std::string host = bindTo.empty() ? std::string("0.0.0.0") : amwin::ToUtf8(bindTo);
  amInetAddr address;
  if (address.set(static_cast<uint16_t>(port), host.c_str()) != 0) return false;
  // Address reuse on: on Linux it only lets a restarted service bind beside old TIME_WAIT sockets; it never
  // lets two listeners share the port. One accept wait: the acceptor hands connections to the workers' loops.
  return acceptor.open(address, 0, true, m_nBacklog, 1, amProactor::instance(), false, 1, 1) != -1;
}

bool amReceiveServiceControlThread::OpenPlainListener() {
  if (m_pPlainListener != nullptr) return true;
  auto acceptor = std::make_unique<amReceiveAcceptor>();
  if (!OpenListener(m_nPlainPort, *acceptor)) return false;
  m_pPlainListener = acceptor.release();
  return true;
}

bool amReceiveServiceControlThread::OpenTlsListener() {
  if (m_pTlsListener != nullptr) return true;
  auto acceptor = std::make_unique<amSMTPSReceiveAcceptor>();
  if (!OpenListener(m_nTlsPort, *acceptor)) return false;
  m_pTlsListener = acceptor.release();
  return true;
}

int32_t amReceiveServiceControlThread::GetBoundPlainPort() const {
  amInetAddr address;
  if (m_pPlainListener == nullptr || !m_pPlainListener->get_local_addr(address)) return 0;
  return address.get_port_number();
}

void amReceiveServiceControlThread::ApplyListenersAsWorker(const amSMTP_ServerConfig& config) {
  if (!IsRunning() || amProactor::current_loop() >= 0) return ApplyListeners(config);
  // A reload comes on a thread begun before a start by root switched to the account, which holds no capability;
  // the workers, begun after, may still bind ports below 1024.
  std::promise<void> applied;
  amProactor::instance()->post([&] {
    ApplyListeners(config);
    applied.set_value();
  });
  applied.get_future().wait();
}

void amReceiveServiceControlThread::ApplyListeners(const amSMTP_ServerConfig& config) {
  int32_t plainPort = static_cast<int32_t>(config.config.getSMTPPort());
  if (m_pPlainListener == nullptr || m_nPlainPort != plainPort) {
    delete m_pPlainListener;
    m_pPlainListener = nullptr;
    m_nPlainPort = plainPort;
    if (!OpenPlainListener()) {
      Tracer::TraceError("*** Error: port %d in use\r\n", plainPort);
      LogResourceMessage(GetReceiveMessageModule(), LogCategory::kService, LogSeverity::kNormal, MSG_PORT_IN_USE,
                         plainPort);
    }
  }
  bool tls = config.config.isSMTPSEnabled();
  int32_t tlsPort = tls ? static_cast<int32_t>(config.config.getSMTPSPort()) : 0;
  if (m_pTlsListener != nullptr && m_nTlsPort != tlsPort) {
    delete m_pTlsListener;
    m_pTlsListener = nullptr;
  }
  m_nTlsPort = tlsPort;
  if (tls && !OpenTlsListener()) {
    Tracer::TraceError("*** Error: port %d in use\r\n", tlsPort);
    LogResourceMessage(GetReceiveMessageModule(), LogCategory::kService, LogSeverity::kNormal, MSG_PORT_IN_USE,
                       tlsPort);
  }
}

void amReceiveServiceControlThread::SetUpSSLContext(const std::shared_ptr<amSMTP_ServerConfig>& config) {
  if (!config) {
    Tracer::TraceError("ASSERT(%s) false at %s:%d", "pConfig", ".\\amReceiveServiceControlThread", 0);
    return;
  }
  if (!config->certificateAvailable) {
    ReceiveServiceState::SetTLSAvailable(false);
    if (config->config.isTLSEnabled() || config->config.isSMTPSEnabled()) Log(MSG_TLS_DISABLED_INVALID_CERTIFICATE);
    return;
  }
  // The new context is built completely aside and published in one step: handshakes running meanwhile use
  // the previous one, and the process's default context is never emptied under them.
  SMTPRegistry registry;
  auto context = std::make_unique<amSSLContext>();
  int methodResult = context->set_mode(registry.isSSL30Enabled() ? amSSLContext::SSLv23_server
                                                                  : amSSLContext::TLSv1_server);
  bool ok = false;
  if (registry.usePermanentCertificate()) {
    ok = LoadPemFiles(*context, methodResult == 0);
  } else if (config->certificateId.empty()) {
    Tracer::Assert("!certificateId.empty()", ".\\amReceiveServiceControlThread", 0);
    ReceiveServiceState::SetTLSAvailable(false);
    return;
  } else {
    ok = LoadStoreCertificate(amwin::ToUtf8(config->certificateId), *context);
  }
  if (ok) {
    ApplyTlsOptions(*context);
    amACE_SSLContext_Manager::Instance().Publish(std::move(context));
  }
  ReceiveServiceState::SetTLSAvailable(ok);
  if (!ok) {
    Log(MSG_TLS_DISABLED_ERROR);
    return;
  }
  // A certificate that has run out is not offered even for the hour until the next scheduled check.
  m_CertExpiryTimer.CheckCertificate();
}

bool amReceiveServiceControlThread::LoadStoreCertificate(const std::string& id, amSSLContext& context) {
  amcertdesk store;
  certstore::DerChain chain;
  std::vector<unsigned char> key;
  if (!store.GetCertificateChain_ASN1(id, chain) || !store.GetPrivateKey_ASN1(id, key)) {
    LogResourceMessage(GetReceiveMessageModule(), LogCategory::kService, LogSeverity::kNormal, MSG_CERTIFICATE_ERROR,
                       amwin::FromUtf8(store.GetLastErrorText()).c_str());
    return false;
  }
  bool chainLoaded = false;
  bool keyLoaded = false;
  const bool ok = amACE_SSLContext_Manager::LoadCredentials(context, chain, key.data(),
                                                           static_cast<uint32_t>(key.size()), chainLoaded, keyLoaded);
  // The key bytes do not outlive the set-up.
  OPENSSL_cleanse(key.data(), key.size());
  if (ok) return true;
  if (!chainLoaded) Log(MSG_CERTIFICATE_LOAD_FAILED);
  if (!keyLoaded) Log(MSG_PRIVATE_KEY_VERIFY_FAILED);
  return false;
}

bool amReceiveServiceControlThread::LoadPemFiles(amSSLContext& context, bool methodSet) {
  SMTPRegistry registry;
  std::string ca = amwin::ToUtf8(registry.getPEMCACertificateFile());
  std::string folder = amwin::ToUtf8(registry.getPEMCertificateFolder());
  context.load_trusted_ca(ca.c_str(), folder.c_str(), true);
  if (!methodSet) {
    Log(MSG_SSL_INITIALIZE_FAILED);
    return false;
  }
  if (context.have_trusted_ca() == 0) {
    LogResourceMessage(GetReceiveMessageModule(), LogCategory::kService, LogSeverity::kNormal,
                       MSG_TRUSTED_CA_LOAD_FAILED, L"mycacert.pem");
    return false;
  }
  std::string certificate = amwin::ToUtf8(registry.getPEMCertificateFile());
  std::string key = amwin::ToUtf8(registry.getPEMCertificatePrivateKeyFile());
  if (context.certificate(certificate.c_str(), SSL_FILETYPE_PEM) != 0) {
    Log(MSG_CERTIFICATE_LOAD_FAILED);
    return false;
  }
  // A key of another certificate is refused as it loads: said as the key's fault, not the certificate's.
  const int keyLoaded = context.private_key(key.c_str(), SSL_FILETYPE_PEM);
  if (keyLoaded != 0) {
    Log(keyLoaded == amSSLContext::kKeyMismatch ? MSG_PRIVATE_KEY_VERIFY_FAILED : MSG_CERTIFICATE_LOAD_FAILED);
    return false;
  }
  if (context.verify_private_key() != 0) {
    Log(MSG_PRIVATE_KEY_VERIFY_FAILED);
    return false;
  }
  return true;
}

void amReceiveServiceControlThread::ApplyTlsOptions(amSSLContext& context) {
  // The registry's switches by their meaning: the Windows-era option bits name other options in OpenSSL 3
  // (some of them weaken the protocol), so they are not OR-ed in as numbers.
  SMTPRegistry registry;
  uint64_t options = 0;
  if (registry.areHarmlessSSLFixesEnabled() || registry.areAllSSLFixesEnabled()) options |= SSL_OP_ALL;
  if (!registry.isSSL30Enabled()) options |= SSL_OP_NO_SSLv3;
  SSL_CTX* ctx = context.context();
  if (ctx == nullptr) return;
  if ((SSL_CTX_get_options(ctx) & options) != options) SSL_CTX_set_options(ctx, options);
  // Protocols below TLS 1.2 are broken; only the registry's old-protocol switch lets them in.
  if (!registry.isSSL30Enabled()) SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
}

bool amReceiveServiceControlThread::Pause() {
  bool paused = amServiceControlThread::Pause();
  if (paused) ReceiveServiceState::SetServicePaused(true);
  return paused;
}

bool amReceiveServiceControlThread::Resume() {
  bool resumed = amServiceControlThread::Resume();
  if (resumed) ReceiveServiceState::SetServicePaused(false);
  return resumed;
}

void amReceiveServiceControlThread::LogPoolStopped(DWORD messageId) { Log(messageId); }

void amReceiveServiceControlThread::CloseListeners() {
  delete m_pPlainListener;
  m_pPlainListener = nullptr;
  delete m_pTlsListener;
  m_pTlsListener = nullptr;
}

bool amReceiveServiceControlThread::Shutdown() {
  {
    std::lock_guard lock(m_StopMutex);
    m_bStopRequested = true;
  }
  m_StopCondition.notify_all();
  // A reload waiting for the store has just been told to give up; the listeners and timers it touches are not
  // taken away under it.
  std::lock_guard reload(m_ReloadMutex);
  if (!IsRunning()) return false;
  if (MessageTask* task = MessageTask::GetInstance()) task->stop();
  m_DailyTimer.Cancel();
  m_MaliciousIPTimer.CancelTimer();
  m_CertExpiryTimer.CancelTimer();
  m_ConnectionCountTimer.CancelTimer();
  m_HeartbeatTimer.CancelTimer();
  m_LdapUpdateTimer.CancelTimer();
  amLDAPManager::GetInstance()->StopQueryThread();
  // Closed, not only cancelled: a bound socket would go on taking connections that nobody greets.
  if (m_pPlainListener != nullptr) m_pPlainListener->close();
  if (m_pTlsListener != nullptr) m_pTlsListener->close();
  bool stopped = amServiceControlThread::Stop(MSG_SERVICE_STOPPED);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  CloseListeners();
  amACEFileManager::Instance().CloseAll();
  if (std::shared_ptr<amSMTP_ServerConfig> current = amSMTP_ServerConfigFactory::Instance().GetCurrent()) {
    DeleteLeftoverTempFiles(*current);
  }
  ReceiveServiceState::SetServicePaused(false);
  return stopped;
}

int amReceiveServiceControlThread::DeleteLeftoverTempFiles(const amSMTP_ServerConfig& config) {
  return DeleteTempFilesIn(config.config.getRecievedPath()) +
         DeleteTempFilesIn(amSMTP_Command_DATA::TemporaryFolder(config));
}

int amReceiveServiceControlThread::DeleteTempFilesIn(const std::wstring& folderPath) {
  const std::string folder = amwin::ToUtf8(folderPath);
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return 0;
  int removed = 0;
  std::unique_ptr<DIR, int (*)(DIR*)> closer(dir, closedir);
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == ".." || name.size() < 4 || name.compare(name.size() - 4, 4, ".tmp") != 0) continue;
    std::string path = folder + (folder.empty() || folder.back() == '/' ? "" : "/") + name;
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode) && unlink(path.c_str()) == 0) ++removed;
  }
  return removed;
}

void amReceiveServiceControlThread::GetUpTime(int64_t& seconds) const {
  seconds = static_cast<int64_t>(time(nullptr)) - m_nStartTime.load();
}

void amReceiveServiceControlThread::ResetStartTime() { m_nStartTime.store(static_cast<int64_t>(time(nullptr))); }
