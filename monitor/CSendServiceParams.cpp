// The send service's parameter object: configuration, log objects, statistics, status lines, report.
#include "monitor/CSendServiceParams.h"

#include <netdb.h>
#include <unistd.h>

#include <memory>

#include "Common/Gui/GuiResources.h"
#include "family/propstore/DataManager.h"
#include "family/propstore/DataStore.h"
#include "monitor/DataStoreReaders.h"
#include "platform/win/Utf8.h"

namespace {

constexpr int kGroup = 3;

}  // namespace

CSendServiceParams::CSendServiceParams(UINT type) : CServiceParameters(type) {
  m_strDisplayName = LoadResString(1434);
}

CSendServiceParams::~CSendServiceParams() = default;

int CSendServiceParams::ReadLogData(DataManager* pDataManager) {
  // Reads the nodes "SendLogObject1" to "SendLogObject3". ReadLogNodes first drops the previous
  // entries, then numbers the nodes it finds consecutively from 0.
  return ReadLogNodes(pDataManager, L"SendLogObject", kLogObjects);
}

// Writes back Enable and LogMask only, and only to the nodes found by the last ReadLogData.
int CSendServiceParams::WriteLogData(DataManager* pDataManager) { return WriteLogNodes(pDataManager); }

int CSendServiceParams::ReadConfigData(DataManager* pDataManager) {
  m_Config.readConfigData(pDataManager);
  // The list is cleared before reading. A missing node or a null data manager then leaves it empty
  // instead of keeping the hosts of an earlier read. The method returns 1 either way.
  m_lstRuleSmartHosts.RemoveAll();
  IDataStore* node = nullptr;
  if (pDataManager != nullptr && pDataManager->GetDataStore(SendServiceConfig::NODE_NAME, node)) {
    ReadDataStoreStringList(node, L"RuleSmartHosts", m_lstRuleSmartHosts);
  }
  return 1;
}

BOOL CSendServiceParams::IsSmartHostUsedByRule(const CString& name) const {
  // A linear scan ignoring case, so a name listed twice or in another case still matches.
  for (POSITION pos = m_lstRuleSmartHosts.GetHeadPosition(); pos != nullptr;) {
    if (m_lstRuleSmartHosts.GetNext(pos).CompareNoCase(name) == 0) return TRUE;
  }
  return FALSE;
}

int CSendServiceParams::WriteConfigData(DataManager* pDataManager) {
  // A ConfigException from writing is traced under the word "send" and turned into 0;
  // WriteServerConfig catches no other exception.
  return WriteServerConfig(m_Config, pDataManager, L"send");
}

void CSendServiceParams::ProcessServiceStatistics(DataStore* pStats) {
  CServiceStatistics& stats = GetStatistics();
  ReadDataStoreInt(pStats, L"TotalDead", stats.m_nTotal3, 0);
  ReadDataStoreInt(pStats, L"TotalQueued", stats.m_nTotal2, 0);
  ReadDataStoreInt(pStats, L"TotalPending", stats.m_nTotal1, 0);
  ReadDataStoreInt(pStats, L"ActiveThreads", stats.m_nActiveThreads, 0);
  ReadDataStoreInt(pStats, L"Paused", stats.m_nPaused, 0);
  ReadDataStoreString(pStats, L"UpTime", stats.m_strUpTime, L"");
  ReadDataStoreString(pStats, L"TotalMessages", stats.m_strTotalMessages, L"");
  ReadDataStoreString(pStats, L"TotalMB", stats.m_strTotalMB, L"");
}

void CSendServiceParams::InitialiseServiceStatusParams(CServiceStatusList* pList) {
  if (pList == nullptr) return;
  AddLine(pList, m_strDisplayName, static_cast<int>(GetServiceType()), 0, kGroup,
          CServiceStatusItem::kNoThreshold, 0, 3);
  AddLine(pList, L"Uptime: ", LineID(1), 2, kGroup);
  AddLine(pList, L"Total Messages: ", LineID(2), 1, kGroup);
  AddLine(pList, L"Total MB: ", LineID(3), 14, kGroup);
  AddLine(pList, L"Active Connections: ", LineID(4), 13, kGroup);
  AddLine(pList, L"Messages Pending: ", LineID(5), 1, kGroup, GetThresholdValue(LineID(5), 100));
  AddLine(pList, L"Failed - Re-Queued: ", LineID(6), 10, kGroup, GetThresholdValue(LineID(6), 100), 0, 5);
  AddLine(pList, L"Dead Messages: ", LineID(7), 11, kGroup, GetThresholdValue(LineID(7), 100));
}

void CSendServiceParams::AddStatsData(ServiceStatusList* pList) {
  if (pList == nullptr) return;
  const int type = static_cast<int>(GetServiceType());
  const CServiceStatistics& stats = GetStatistics();
  static const int kKinds[] = {2, 1, 14, 13, 1, 10};
  if (GetState() != 1) {
    AddValue(pList, type, ServiceStatusItem::kServiceLine, 0, L"", 3);
    // Lines 1 to 6 only, as the console has always been given them.
    for (int line = 1; line <= 6; ++line) AddValue(pList, LineID(line), ServiceStatusItem::kText, kKinds[line - 1]);
    return;
  }
  // Running: the service line value is 1 when the service reports itself paused and 0 otherwise.
  AddValue(pList, type, ServiceStatusItem::kServiceLine, 0, L"", stats.m_nPaused != 0 ? 1 : 0);
  AddValue(pList, LineID(1), ServiceStatusItem::kText, 2, stats.m_strUpTime);
  AddValue(pList, LineID(2), ServiceStatusItem::kText, 1, stats.m_strTotalMessages);
  AddValue(pList, LineID(3), ServiceStatusItem::kText, 14, stats.m_strTotalMB);
  AddValue(pList, LineID(4), ServiceStatusItem::kInteger, 13, L"", stats.m_nActiveThreads);
  AddValue(pList, LineID(5), ServiceStatusItem::kInteger, 1, L"", stats.m_nTotal1);
  AddValue(pList, LineID(6), ServiceStatusItem::kInteger, 10, L"", stats.m_nTotal2);
  AddValue(pList, LineID(7), ServiceStatusItem::kInteger, 11, L"", stats.m_nTotal3);
}

CString CSendServiceParams::GetConfigText() {
  const SendServiceConfig& c = m_Config;
  CString text = ReportHeading(L"Send Service Parameters");
  text += Line(L"Processed Mail:\t\t\t%s \r\n", c.getProcessedPath().c_str());
  text += LogSwitchLine(0, L"System Log:\t\t\t%s\r\n");
  text += LogSwitchLine(2, L"Real-time console log:\t\t%s\r\n");
  text += Line(L"Maximum active Outbound connections:\t%d\r\n", c.getMaxOutConnects());
  text += Line(L"Maximum connections per IP address:\t%d\r\n", c.getMaxConnectsPerIP());
  text += Line(L"Idle connection Timeout:\t\t%d seconds\r\n", c.getTimeout());
  text += Line(L"%s limit maximum messages per connection:\t%d\r\n", EnabledText(c.isMaxMessagesPerConnectEnabled()),
               c.getMaxMessagesPerConnect());
  // Without a custom domain name, the report resolves the local host name through the network each
  // time it is built.
  text += Line(L"SMTP EHLO/HELO Domain Name: \t%s\r\n",
               c.isCustomDomainNameEnabled() ? CString(c.getCustomDomainName()) : GetLocalHostName());
  text += Line(L"Local Administrator:\t\t%s\r\n", c.getAdminEmail().c_str());
  text += SwitchLine(L"Pipelining:\t\t\t%s\r\n", c.isPipeliningEnabled());
  text += SwitchLine(L"Chunking:\t\t\t%s\r\n", c.isChunkingEnabled());
  text += SwitchLine(L"Use MX:\t\t\t\t%s\r\n", c.isMXLookupEnabled());
  text += c.isDirectConnectEnabled() ? L"Action taken when MX lookup failed: Always try direct connect\r\n"
                                     : L"Action taken when MX lookup failed: Never try direct connections\r\n";
  text += SwitchLine(L"Cache MX records:\t\t%s\r\n", c.isMXCachingEnabled());
  text += Line(L"Cache MX records for:\t\t%d hour(s)\r\n", c.getMXCacheTime());
  text += SwitchLine(L"Cache non-existent domains:\t%s\r\n", c.isNEDCachingEnabled());
  text += Line(L"Cache non-existent domains for:\t%d hour(s)\r\n", c.getNEDCacheTime());
  // The enabled form has always carried a blank after its line end.
  text += c.isSSLEnabledForMX() ? L"Use TLS in MX:\t\t\tEnabled\r\n " : L"Use TLS in MX:\t\t\tDisabled\r\n";
  text += SwitchLine(L"Delete Dead Messages:\t\t%s\r\n", c.isDeletionOfDeadMessagesEnabled());
  // The header for the retry stages is SendServiceConfig.h; the report lines below print stages 0
  // to 3 in that order.
  const SendRetryParameters* stages[SendServiceConfig::RETRY_STAGES];
  for (int stage = 0; stage < SendServiceConfig::RETRY_STAGES; ++stage) stages[stage] = &c.getSendRetryParameters(stage);
  text += MessageLine(L"Requeuing Intervals:\t\t%1!d!, %2!d!, %3!d!, %4!d!\r\n", stages[0]->getInterval(),
                      stages[1]->getInterval(), stages[2]->getInterval(), stages[3]->getInterval());
  text += MessageLine(L"Requeuing Counts:\t\t%1!d!, %2!d!, %3!d!, %4!d!\r\n", stages[0]->getRetries(),
                      stages[1]->getRetries(), stages[2]->getRetries(), stages[3]->getRetries());
  // Both route kinds share one insert order: domain, host, port, preference, ignore-subdomains
  // (1/0), TLS (1/0), TLS option as its integer, SMTPS port.
  auto routeLine = [](LPCWSTR format, const MailRoute& route) {
    return MessageLine(format, route.getDomain().c_str(), route.getHostName().c_str(), route.getPort(),
                       route.getPreference(), route.ignoreSubDomains() ? 1 : 0, route.isTLSEnabled() ? 1 : 0,
                       static_cast<int>(route.getTLSOption()), route.getSMTPSPort());
  };
  for (const MailRoute& route : c.getDomainRoutes()) {
    text += routeLine(L"Static Route:\t\t\t%1, %2, %3!d!, %4!d!, %5!d!, %6!d!, %7!d!, %8!d!\r\n", route);
  }
  // Smart-host routes are grouped by name. The name itself is not printed; each route of each
  // group gives one line.
  for (const auto& [name, routes] : c.getSmartHostRoutes()) {
    for (const MailRoute& route : routes) {
      text += routeLine(L"Smart Host:\t\t\t%1, %2, %3!d!, %4!d!, %5!d!, %6!d!, %7!d!, %8!d!\r\n", route);
    }
  }
  return text;
}

CString CSendServiceParams::GetLocalHostName() {
  // The zeroed buffer and the size less one keep the name null-terminated even when gethostname
  // truncates it.
  char name[128] = {};
  if (gethostname(name, sizeof name - 1) != 0) return L"Unknown System";
  addrinfo hints{};
  // Asks getaddrinfo to fill ai_canonname in the first result.
  hints.ai_flags = AI_CANONNAME;
  addrinfo* found = nullptr;
  if (getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr) return L"Unknown System";
  // From here the result list is freed on every return, including the one for a missing canonical
  // name.
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owner(found, freeaddrinfo);
  if (found->ai_canonname == nullptr) return L"Unknown System";
  return CString(amwin::FromUtf8(found->ai_canonname));
}
