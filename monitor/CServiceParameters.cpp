// The parameter object base: log objects, admin requests for state, statistics and console lines,
// status-line and report helpers.
#include "monitor/CServiceParameters.h"

#include <string>

#include "family/ordalogging/CLogInfo.h"
#include "family/ordalogging/CLogInfoList.h"
#include "family/propstore/CAdminRequest.h"
#include "family/propstore/CAdminResponse.h"
#include "family/propstore/DataManager.h"
#include "family/propstore/DataStore.h"
#include "family/propstore/HTTPDataManager.h"
#include "family/qelplatform/Tracer.h"
#include "family/qelregistry/QELRegistryCurrentUser.h"
#include "family/sysconfig/ConfigException.h"
#include "family/sysconfig/ServerConfig.h"
#include "monitor/DataStoreReaders.h"

namespace {

// Reply form passed to every TransferDataStore call of this file.
constexpr DWORD kAnswerForm = 8192;

}  // namespace

// The map gets its block size at construction and its hash table of 17 buckets before any entry is
// added.
CServiceParameters::CServiceParameters(UINT type) : m_mapLogInfo(10), m_nServiceType(type) {
  m_mapLogInfo.InitHashTable(17);
}

// The map owns its CLogInfo objects, so they are deleted here.
CServiceParameters::~CServiceParameters() { ResetLoggingInfo(); }

int CServiceParameters::GetServiceState(HTTPDataManager* pClient) {
  if (pClient == nullptr) return 0;
  // Type 8 has its own request code. Every other type asks with its type plus kStateRequestBase.
  int code = m_nServiceType == 8 ? kStateOfType8 : static_cast<int>(m_nServiceType) + kStateRequestBase;
  CAdminRequest request(code, kStatusRequest, 1);
  CAdminResponse answer;
  if (!pClient->TransferDataStore(request, answer, kAnswerForm, 0)) return 0;
  int state = 0;
  if (!answer.GetParam(state)) return 0;
  // Updated only when the transfer succeeded and the answer carried a state, so a failed poll
  // keeps the last known state.
  m_nServiceState = state;
  return 1;
}

int CServiceParameters::GetStatusInfo(HTTPDataManager* pClient, int nLogLinesNow) {
  // A non-zero nLogLinesNow forces a console-log request for this call only; the next call goes
  // back to a status request.
  if (nLogLinesNow) m_nRequestPhase = 1;
  const int type = static_cast<int>(m_nServiceType);
  CAdminRequest request(m_nRequestPhase == 0 ? kStatusRequest : kConsoleLogRequest,
                        m_nRequestPhase == 0 ? type : type + CAdminRequest::kConsoleLogServiceOffset, 1);
  // The phase flips before the transfer, so calls still alternate (status, log, status, ...) when
  // the client is null or the transfer fails.
  m_nRequestPhase = m_nRequestPhase == 0 ? 1 : 0;
  CAdminResponse answer;
  if (pClient == nullptr || !pClient->TransferDataStore(request, answer, kAnswerForm, 0)) return 0;
  int responseType = 0, service = 0;
  ReadDataStoreInt(&answer, CAdminResponse::kResponseTypeKey, responseType, 0);
  ReadDataStoreInt(&answer, CAdminResponse::kServiceKey, service, 0);
  // The answer is handled by its own response type, not by the phase sent. Statistics are applied
  // only when they name this service.
  if (responseType == kStatusRequest && service == type) {
    CObject* stats = answer.GetParamObject(RUNTIME_CLASS(DataStore));
    if (stats != nullptr) ProcessServiceStatistics(static_cast<DataStore*>(stats));
  } else if (responseType == kConsoleLogRequest) {
    CStringList lines;
    // An answer without lines is an empty list: the merge then restarts the numbering.
    answer.GetParam(lines);
    m_ConsoleLog.Merge(&lines, 0);
  }
  return 1;
}

// The list is cleared and then filled with fresh copies of mask, enable and name, so edits made in
// it never touch the map. Numbers 0 to count-1 cover all entries because AddLoggingData numbers
// them without gaps.
int CServiceParameters::GetLoggingData(CLogInfoList* pList) const {
  if (pList == nullptr) return 0;
  pList->RemoveAll();
  for (UINT number = 0; number < static_cast<UINT>(m_mapLogInfo.GetCount()); ++number) {
    const CLogInfo* info = GetLogInfo(number);
    if (info != nullptr) pList->AddTail(new CLogInfo(info->GetMask(), info->GetEnable(), info->GetName()));
  }
  return 1;
}

CLogInfo* CServiceParameters::GetLogInfo(UINT number) const {
  CLogInfo* info = nullptr;
  return m_mapLogInfo.Lookup(number, info) ? info : nullptr;
}

// After a reset both maps are empty, so WriteLogNodes writes nothing until logs are read again.
void CServiceParameters::ResetLoggingInfo() {
  POSITION pos = m_mapLogInfo.GetStartPosition();
  while (pos != nullptr) {
    UINT number = 0;
    CLogInfo* info = nullptr;
    m_mapLogInfo.GetNextAssoc(pos, number, info);
    delete info;
  }
  m_mapLogInfo.RemoveAll();
  m_mapLogNode.clear();
}

// The number argument is ignored. For example, if "SendLogObject1" is missing, "SendLogObject2"
// becomes number 0. Its node name is kept in m_mapLogNode so that it is written back to
// "SendLogObject2".
void CServiceParameters::AddLoggingData(UINT /*number*/, IDataStore* pStore, LPCWSTR node) {
  if (pStore == nullptr) return;
  int enable = 0, mask = 0;
  CString name;
  ReadDataStoreInt(pStore, L"Enable", enable, 0);
  ReadDataStoreInt(pStore, L"LogMask", mask, 0);
  ReadDataStoreString(pStore, L"LogName", name, L"");
  // Numbered in reading order, so a missing node leaves no gap.
  const UINT next = static_cast<UINT>(m_mapLogInfo.GetCount());
  delete GetLogInfo(next);
  m_mapLogInfo.SetAt(next, new CLogInfo(mask, enable, name));
  m_mapLogNode[next] = node;
}

int CServiceParameters::GetThresholdValue(int id, int defaultValue) const {
  const auto thresholds = QELRegistryCurrentUser::getMonitorRegistry().getThresholdArray();
  auto found = thresholds.find(std::to_wstring(id));
  return found == thresholds.end() ? defaultValue : found->second;
}

// Node names are prefix plus 1 to count. A null data manager leaves no log entries but still
// returns 1.
int CServiceParameters::ReadLogNodes(const DataManager* pDataManager, LPCWSTR prefix, int count) {
  ResetLoggingInfo();
  if (pDataManager == nullptr) return 1;
  for (int n = 1; n <= count; ++n) {
    CString node;
    node.Format(L"%s%d", prefix, n);
    IDataStore* store = nullptr;
    if (pDataManager->GetDataStore(node, store)) AddLoggingData(static_cast<UINT>(n - 1), store, node);
  }
  return 1;
}

// LogName is never written. The first failed update stops the loop with 0, leaving nodes already
// written changed.
int CServiceParameters::WriteLogNodes(DataManager* pDataManager) const {
  if (pDataManager == nullptr) return 0;
  for (const auto& [number, node] : m_mapLogNode) {
    const CLogInfo* info = GetLogInfo(number);
    if (info == nullptr || node.IsEmpty()) continue;
    if (!pDataManager->UpdateData(node, L"Enable", info->GetEnable()) ||
        !pDataManager->UpdateData(node, L"LogMask", info->GetMask())) {
      Tracer::TraceError(L"Cannot store the log settings of %s", node.GetString());
      return 0;
    }
  }
  return 1;
}

int CServiceParameters::WriteServerConfig(const ServerConfig& config, DataManager* pDataManager, LPCWSTR what) {
  try {
    config.writeConfigData(pDataManager);
    return 1;
  } catch (const ConfigException& e) {
    Tracer::TraceError(L"Cannot store the %s configuration: %s", what, e.toString().c_str());
    return 0;
  }
}

CString CServiceParameters::SwitchLine(LPCWSTR format, bool enabled) {
  CString line;
  line.Format(format, enabled ? L"Enabled" : L"Disabled");
  return line;
}

// Empty when no log has that number, so the report line is left out.
CString CServiceParameters::LogSwitchLine(UINT number, LPCWSTR format) const {
  const CLogInfo* info = GetLogInfo(number);
  return info == nullptr ? CString() : SwitchLine(format, info->GetEnable() != 0);
}

// A blank line, the title, and a line of 72 '=' signs.
CString CServiceParameters::ReportHeading(LPCWSTR title) {
  CString text;
  text.Format(L"\r\n%s\r\n", title);
  text += CString(L'=', 72);
  text += L"\r\n";
  return text;
}

void CServiceParameters::AddLine(CServiceStatusList* pList, LPCWSTR label, int id, int kind, int group,
                                 int threshold, int code1, int code2) {
  CServiceStatusItem item;
  item.m_strLabel = label;
  item.m_nID = id;
  item.m_nDisplayKind = kind;
  item.m_nGroup = group;
  item.m_nThreshold = threshold;
  item.m_nCode1 = code1;
  item.m_nCode2 = code2;
  pList->AddTail(item);
}

void CServiceParameters::AddValue(ServiceStatusList* pList, int id, int form, int kind, LPCWSTR text, int value) {
  ServiceStatusItem item;
  item.m_nID = id;
  item.m_strValue = text;
  item.m_nValue = value;
  item.m_nForm = form;
  item.m_nDisplayKind = kind;
  pList->AddTail(item);
}
