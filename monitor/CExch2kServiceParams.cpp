// The Exchange delivery service's parameter object.
#include "monitor/CExch2kServiceParams.h"

#include "Common/Gui/GuiResources.h"
#include "family/propstore/DataManager.h"
#include "family/propstore/DataStore.h"
#include "monitor/DataStoreReaders.h"

namespace {

constexpr int kGroup = 3;

}  // namespace

// The display name comes from the resources; the constructor reads nothing from the data store.
CExch2kServiceParams::CExch2kServiceParams(UINT type) : CServiceParameters(type) {
  m_strDisplayName = LoadResString(1543);
}

CExch2kServiceParams::~CExch2kServiceParams() = default;

// Reads kLogObjects (3) log nodes whose names share the "KYRX2KLogObject" prefix.
int CExch2kServiceParams::ReadLogData(DataManager* pDataManager) {
  return ReadLogNodes(pDataManager, L"KYRX2KLogObject", kLogObjects);
}

int CExch2kServiceParams::WriteLogData(DataManager* pDataManager) { return WriteLogNodes(pDataManager); }

// A null manager or a missing node still returns 1 and reads nothing, so the members keep their
// current values (port 25 on a new object). The last argument of each read is the default passed
// for that value.
int CExch2kServiceParams::ReadConfigData(DataManager* pDataManager) {
  IDataStore* node = nullptr;
  if (pDataManager == nullptr || !pDataManager->GetDataStore(kNode, node)) return 1;
  ReadDataStorePath(node, L"OutDirectory", m_strOutDirectory, L"", m_folders);
  ReadDataStoreInt(node, L"SMTPVSPort", m_nSMTPVSPort, 25);
  return 1;
}

// The folder is written before the port, and && stops at the first failed update. A failed folder
// write leaves the port unwritten, and either failure gives 0.
int CExch2kServiceParams::WriteConfigData(DataManager* pDataManager) {
  if (pDataManager == nullptr) return 0;
  // StoredPath decides, from m_folders and the current folder, which text goes back to the node.
  const CString folder = StoredPath(m_folders, L"OutDirectory", m_strOutDirectory);
  return pDataManager->UpdateData(kNode, L"OutDirectory", folder) &&
                 pDataManager->UpdateData(kNode, L"SMTPVSPort", m_nSMTPVSPort)
             ? 1
             : 0;
}

// Maps this service's counters onto the shared statistics slots: TotalQueued to m_nTotal1,
// TotalErrors to m_nTotal3, TotalProcessed to m_nTotalMsgs. AddStatsData shows these slots as
// pending, dead and sent.
void CExch2kServiceParams::ProcessServiceStatistics(DataStore* pStats) {
  CServiceStatistics& s = GetStatistics();
  ReadDataStoreString(pStats, L"UpTime", s.m_strUpTime, L"");
  ReadDataStoreInt(pStats, L"Paused", s.m_nPaused, 0);
  ReadDataStoreInt(pStats, L"TotalQueued", s.m_nTotal1, 0);
  ReadDataStoreInt(pStats, L"TotalErrors", s.m_nTotal3, 0);
  ReadDataStoreInt(pStats, L"TotalProcessed", s.m_nTotalMsgs, 0);
}

// Lays out group kGroup: the service line, then line IDs 1 to 4. The pending, sent and dead lines
// take their thresholds through GetThresholdValue, with 100 passed as the default.
void CExch2kServiceParams::InitialiseServiceStatusParams(CServiceStatusList* pList) {
  if (pList == nullptr) return;
  AddLine(pList, m_strDisplayName, static_cast<int>(GetServiceType()), 0, kGroup,
          CServiceStatusItem::kNoThreshold, 0, 3);
  AddLine(pList, L"Uptime: ", LineID(1), 2, kGroup);
  AddLine(pList, L"Messages Pending: ", LineID(2), 1, kGroup, GetThresholdValue(LineID(2), 100));
  AddLine(pList, L"Total Sent: ", LineID(3), 1, kGroup, GetThresholdValue(LineID(3), 100));
  AddLine(pList, L"Dead Messages: ", LineID(4), 11, kGroup, GetThresholdValue(LineID(4), 100));
}

void CExch2kServiceParams::AddStatsData(ServiceStatusList* pList) {
  if (pList == nullptr) return;
  const CServiceStatistics& s = GetStatistics();
  const int type = static_cast<int>(GetServiceType());
  if (GetState() != 1) {
    AddValue(pList, type, ServiceStatusItem::kServiceLine, 0, L"", 3);
    static const int kKinds[] = {2, 1, 1, 11};
    for (int line = 1; line <= 4; ++line) AddValue(pList, LineID(line), ServiceStatusItem::kText, kKinds[line - 1]);
    return;
  }
  AddValue(pList, type, ServiceStatusItem::kServiceLine, 0, L"", s.m_nPaused != 0 ? 1 : 0);
  AddValue(pList, LineID(1), ServiceStatusItem::kText, 2, s.m_strUpTime);
  AddValue(pList, LineID(2), ServiceStatusItem::kInteger, 1, L"", s.m_nTotal1);
  AddValue(pList, LineID(3), ServiceStatusItem::kInteger, 1, L"", s.m_nTotalMsgs);
  AddValue(pList, LineID(4), ServiceStatusItem::kInteger, 11, L"", s.m_nTotal3);
}

// Besides the folder and port, only log-switch entries 0 and 2 are reported, as system log and
// console log.
CString CExch2kServiceParams::GetConfigText() {
  CString text = ReportHeading(L"Send Service Parameters");
  text += Line(L"Processed Mail:\t\t\t%s \r\n", m_strOutDirectory);
  text += Line(LoadResString(61547), m_nSMTPVSPort);
  text += LogSwitchLine(0, L"System Log:\t\t\t%s\r\n");
  text += LogSwitchLine(2, L"Real-time console log:\t\t%s\r\n");
  return text;
}
