// The administration server's answers: configuration, service state and console log lines here, the rest
// from the services themselves.
#include "family/adminserver/CAdminServerRequestHandler.h"

#include <ctime>
#include <vector>

#include "family/adminserver/AdminServiceTable.h"
#include "family/adminserver/ConsoleLogTail.h"
#include "family/ordalogging/LogLineFormat.h"
#include "family/propstore/CAdminRequest.h"
#include "family/propstore/CAdminResponse.h"
#include "family/propstore/DataManager.h"
#include "family/propstore/DataStore.h"
#include "family/propstore/IDataStoreData.h"
#include "family/propstore/amClientNamedPipe.h"
#include "family/qelplatform/Tracer.h"
#include "platform/afx/AfxList.h"
#include "platform/win/InstallRoot.h"
#include "platform/win/WinError.h"

namespace {

// The state probe waits 5 seconds for an answer, while forwarded requests wait 30.
constexpr uint32_t kProbeTimeoutMs = 5000;
constexpr uint32_t kForwardTimeoutMs = 30000;

// A missing key, a null value or a failed GetInt all give 0, which cannot be told apart from a
// stored 0.
int ReadInt(const IDataStore& store, LPCWSTR key) {
  IDataStoreData* value = nullptr;
  int result = 0;
  POSITION pos = nullptr;
  if (!store.GetData(key, value) || value == nullptr || value->GetInt(pos, result) <= 0) return 0;
  return result;
}

// The same rule applies to strings: any failure gives an empty CString.
CString ReadString(const IDataStore& store, LPCWSTR key) {
  IDataStoreData* value = nullptr;
  CString result;
  POSITION pos = nullptr;
  if (!store.GetData(key, value) || value == nullptr || value->GetString(pos, result) <= 0) return CString();
  return result;
}

bool HasObjectParam(const IDataStore& request) {
  IDataStoreData* value = nullptr;
  CObject* object = nullptr;
  POSITION pos = nullptr;
  return request.GetData(CAdminRequest::kParamKey, value) && value != nullptr &&
         value->GetObject(pos, nullptr, object) > 0;
}

// The service type a state request asks about, 0 when the code is no state request. Code 40 is also the
// log-settings request, which carries its settings as an object and goes to the service.
int StateRequestType(int code, const IDataStore& request) {
  if (code == CAdminServerRequestHandler::kStateOfType8) return 8;
  // Codes from kStateBase + 1 to kStateBase + 7 map to types 1 to 7. Type 8 has its own code
  // outside that range.
  int type = code - CAdminServerRequestHandler::kStateBase;
  if (type < 1 || type > 7 || HasObjectParam(request)) return 0;
  return type;
}

// One exchange with a service's admin socket; false when it does not answer.
bool Exchange(const AdminServiceEntry& service, const DataStore& request, std::string& answer, uint32_t timeoutMs) {
  std::vector<BYTE> bytes;
  if (!request.SerializeToBytes(bytes)) return false;
  amClientNamedPipe pipe(service.pipeName);
  return pipe.Transact(std::string(bytes.begin(), bytes.end()), answer, 0, timeoutMs) != FALSE;
}

}  // namespace

CAdminServerRequestHandler::CAdminServerRequestHandler(std::wstring configSource) : m_source(std::move(configSource)) {}

CAdminServerRequestHandler::~CAdminServerRequestHandler() = default;

// The order of checks matters. Configuration comes first, then state requests, then the console
// log. Anything left is forwarded to the service named by the request, so code 40 with an object
// falls through to forwarding. A missing service key reads as 0, finds no entry, and fails with
// ERROR_INVALID_PARAMETER.
bool CAdminServerRequestHandler::ProcessRequest(DataStore& request, DataStore& response) {
  const int code = ReadInt(request, CAdminRequest::kRequestTypeKey);
  const int service = ReadInt(request, CAdminRequest::kServiceKey);
  if (code == kServerConfiguration) return AnswerConfiguration(service, response);
  if (int type = StateRequestType(code, request); type != 0) {
    const AdminServiceEntry* entry = FindAdminService(type);
    // A type with no table entry, such as 8, is reported as not running (0) without any probe.
    int running = entry != nullptr && ServiceAnswers(*entry) ? 1 : 0;
    return DoAdminResponse(response, code, service, running) != FALSE;
  }
  if (code == kConsoleLog) return AnswerConsoleLog(service, response);
  const AdminServiceEntry* entry = FindAdminService(service);
  if (entry == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return Forward(*entry, request, response);
}

bool CAdminServerRequestHandler::ServiceAnswers(const AdminServiceEntry& service) {
  // The probe asks for the paused state. A service counts as answering only if the reply is
  // non-empty, parses, carries no pipe error and echoes kPausedState.
  CAdminRequest probe(kPausedState, service.type, 1);
  std::string answer;
  CAdminResponse reply;
  DWORD pipeError = 0;
  return Exchange(service, probe, answer, kProbeTimeoutMs) && !answer.empty() &&
         reply.SerializeFromBytes(answer.data(), answer.size()) && !reply.GetPipeError(pipeError) &&
         reply.GetResponseType() == kPausedState;
}

bool CAdminServerRequestHandler::Forward(const AdminServiceEntry& service, const DataStore& request,
                                         DataStore& response) {
  std::string answer;
  if (!Exchange(service, request, answer, kForwardTimeoutMs)) {
    Tracer::TraceLocation("AdminServer: service %d does not answer\n", service.type);
    return false;
  }
  // An empty answer counts as success and leaves the response untouched.
  if (answer.empty()) return true;  // the service answers this request with nothing
  if (response.SerializeFromBytes(answer.data(), answer.size())) return true;
  SetLastError(ERROR_INVALID_DATA);
  return false;
}

// Callers hold m_lock. The cached configuration is reused while RefreshIfChanged returns nonzero,
// and otherwise it is dropped and loaded again. A failed load leaves the cache empty, so the next
// call tries again.
DataManager* CAdminServerRequestHandler::CurrentConfiguration() {
  if (m_pConfig != nullptr) {
    if (m_pConfig->RefreshIfChanged() != 0) return m_pConfig.get();
    m_pConfig.reset();
  }
  auto config = std::make_unique<DataManager>(false);
  if (config->LoadConfigData(m_source.c_str(), L"[ConfigData]", L"[ConfigDataMap]", 270) == 0) {
    Tracer::TraceLocation("AdminServer: the configuration cannot be loaded\n");
    return nullptr;
  }
  m_pConfig = std::move(config);
  return m_pConfig.get();
}

bool CAdminServerRequestHandler::AnswerConfiguration(int service, DataStore& response) {
  auto copy = std::make_unique<DataManager>(false);
  {
    std::lock_guard<std::mutex> lock(m_lock);
    DataManager* config = CurrentConfiguration();
    if (config == nullptr || !copy->Copy(*config)) return false;
  }
  // The copy is taken under the lock. release() hands the pointer to DoAdminResponse, and the
  // unique_ptr no longer deletes it.
  return DoAdminResponse(response, kServerConfiguration, service, copy.release()) != FALSE;
}

bool CAdminServerRequestHandler::AnswerConsoleLog(int service, DataStore& response) {
  // The console-log service number carries an offset, which is removed to find the type. The
  // service must also answer the probe.
  const AdminServiceEntry* entry = FindAdminService(service - CAdminRequest::kConsoleLogServiceOffset);
  if (entry == nullptr || !ServiceAnswers(*entry)) return false;
  CString logName;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    DataManager* config = CurrentConfiguration();
    if (config == nullptr) return false;
    // Example: for the receive service, consoleLogObject 4 gives the node "ReceiveLogObject5". If
    // the node or its LogName is missing, logName stays empty, and the file base then comes from
    // the service name.
    std::wstring node = entry->logNodePrefix + std::to_wstring(entry->consoleLogObject + 1);
    IDataStore* store = nullptr;
    if (config->GetDataStore(node.c_str(), store) && store != nullptr) logName = ReadString(*store, L"LogName");
  }
  std::string base = ordalog::LogObjectFileBase(std::wstring_view(logName.GetString(), logName.GetLength()),
                                                entry->serviceName, entry->consoleLogObject);
  // The date key comes from the current time, so the file read is the one for today. Only the
  // configuration lookup runs under the lock.
  std::string path = ordalog::DailyLogPath(amwin::RootFolder("log"), base, ordalog::DateKey(std::time(nullptr)));
  CStringList lines;
  if (!ConsoleLogTail::Read(path, lines)) return false;
  return DoAdminResponse(response, kConsoleLog, service, lines) != FALSE;
}
