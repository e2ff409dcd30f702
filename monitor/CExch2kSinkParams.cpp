// The Exchange event sink's parameter object.
#include "monitor/CExch2kSinkParams.h"

#include "Common/Gui/GuiResources.h"
#include "family/propstore/DataManager.h"
#include "family/propstore/DataStore.h"
#include "monitor/DataStoreReaders.h"

namespace {

constexpr int kGroup = 1;
// The sink's service line always carries this state.
constexpr int kSinkState = 4;

}  // namespace

CExch2kSinkParams::CExch2kSinkParams(UINT type) : CServiceParameters(type) { m_strDisplayName = LoadResString(1541); }

CExch2kSinkParams::~CExch2kSinkParams() = default;

// Reads kLogObjects log nodes whose names share the "EventSinkLogObject" prefix.
int CExch2kSinkParams::ReadLogData(DataManager* pDataManager) {
  return ReadLogNodes(pDataManager, L"EventSinkLogObject", kLogObjects);
}

int CExch2kSinkParams::WriteLogData(DataManager* pDataManager) { return WriteLogNodes(pDataManager); }

// As with the delivery service, 1 is returned even when the node cannot be fetched, and the
// members keep their values. The defaults passed are 0 for internal logging and 1 for inbound and
// outbound.
int CExch2kSinkParams::ReadConfigData(DataManager* pDataManager) {
  IDataStore* node = nullptr;
  if (pDataManager == nullptr || !pDataManager->GetDataStore(kNode, node)) return 1;
  ReadDataStoreInt(node, L"SinkLogInternal", m_nSinkLogInternal, 0);
  ReadDataStoreInt(node, L"SinkLogInbound", m_nSinkLogInbound, 1);
  ReadDataStoreInt(node, L"SinkLogOutbound", m_nSinkLogOutbound, 1);
  ReadDataStorePath(node, L"InDirectory", m_strInDirectory, L"", m_folders);
  return 1;
}

// Four updates in order. The first failure stops the rest, leaving later values unwritten, and
// gives 0.
int CExch2kSinkParams::WriteConfigData(DataManager* pDataManager) {
  if (pDataManager == nullptr) return 0;
  const CString folder = StoredPath(m_folders, L"InDirectory", m_strInDirectory);
  return pDataManager->UpdateData(kNode, L"SinkLogInternal", m_nSinkLogInternal) &&
                 pDataManager->UpdateData(kNode, L"SinkLogInbound", m_nSinkLogInbound) &&
                 pDataManager->UpdateData(kNode, L"SinkLogOutbound", m_nSinkLogOutbound) &&
                 pDataManager->UpdateData(kNode, L"InDirectory", folder)
             ? 1
             : 0;
}

// The sink reports no pause, so m_nPaused is reset to 0 on every poll, and only the uptime is
// read.
void CExch2kSinkParams::ProcessServiceStatistics(DataStore* pStats) {
  CServiceStatistics& s = GetStatistics();
  s.m_nPaused = 0;
  ReadDataStoreString(pStats, L"UpTime", s.m_strUpTime, L"");
}

// Only two lines in group kGroup: the service line and the uptime. AddStatsData fills exactly
// these two.
void CExch2kSinkParams::InitialiseServiceStatusParams(CServiceStatusList* pList) {
  if (pList == nullptr) return;
  AddLine(pList, m_strDisplayName, static_cast<int>(GetServiceType()), 0, kGroup,
          CServiceStatusItem::kNoThreshold, 4, 0);
  AddLine(pList, L"Uptime: ", LineID(1), 2, kGroup);
}

// There is no state check here. Both values are sent whatever GetState() returns, with the uptime
// from the last statistics read.
void CExch2kSinkParams::AddStatsData(ServiceStatusList* pList) {
  if (pList == nullptr) return;
  AddValue(pList, static_cast<int>(GetServiceType()), ServiceStatusItem::kServiceLine, 0, L"", kSinkState);
  AddValue(pList, LineID(1), ServiceStatusItem::kText, 2, GetStatistics().m_strUpTime);
}

CString CExch2kSinkParams::GetConfigText() {
  CString text = ReportHeading(L"Receive Service Parameters");
  text += Line(L"Received Messages:\t\t%s \r\n", m_strInDirectory);
  text += LogSwitchLine(2, L"Real-time console log:\t\t%s\r\n");
  // Each of the three sink logging switches picks one of two fixed resource texts, and any nonzero
  // value selects the first. Log-switch entries 2 and 3 frame them.
  text += LoadResString(m_nSinkLogInternal ? 61541 : 61542);
  text += LoadResString(m_nSinkLogInbound ? 61543 : 61544);
  text += LoadResString(m_nSinkLogOutbound ? 61545 : 61546);
  text += LogSwitchLine(3, L"Connection Log/Receive Log:\t%s\r\n");
  return text;
}
