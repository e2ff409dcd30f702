// The receive service's parameter object: configuration, log objects, statistics, status lines, report.
#include "monitor/CReceiveServiceParams.h"

#include <unistd.h>

#include "Common/Gui/GuiResources.h"
#include "family/amsenderauth/amEmailAuthManager.h"
#include "family/propstore/DataManager.h"
#include "family/propstore/DataStore.h"
#include "monitor/DataStoreReaders.h"
#include "platform/win/Utf8.h"

namespace {

// Group number passed to every AddLine call in this file; the rules service uses 2 for its own
// lines.
constexpr int kGroup = 1;

// Host name for the "Use Windows Computer name" report line; when gethostname fails the line shows
// an empty name.
CString ComputerName() {
  char name[256] = {};
  // Passing one byte less than the buffer keeps its zero-filled last byte untouched, so the name
  // stays terminated even if gethostname truncates it.
  if (gethostname(name, sizeof name - 1) != 0) return CString();
  // The host name arrives as UTF-8 bytes and is widened for the wide-character report.
  return CString(amwin::FromUtf8(name));
}

// Appends one formatted line per entry of any list whose entries offer c_str(); an empty list adds
// nothing.
template <class List>
void EachLine(CString& text, LPCWSTR format, const List& list) {
  for (const auto& entry : list) {
    CString line;
    // The format must hold exactly one %s, which takes the entry's wide string.
    line.Format(format, entry.c_str());
    text += line;
  }
}

}  // namespace

CReceiveServiceParams::CReceiveServiceParams(UINT type) : CServiceParameters(type) {
  // Resource string 1462 becomes the label of this service's status line.
  m_strDisplayName = LoadResString(1462);
}

CReceiveServiceParams::~CReceiveServiceParams() = default;

int CReceiveServiceParams::ReadLogData(DataManager* pDataManager) {
  // ReadLogNodes is shared with the other services; each passes its own node prefix and count.
  return ReadLogNodes(pDataManager, L"ReceiveLogObject", kLogObjects);
}

int CReceiveServiceParams::WriteLogData(DataManager* pDataManager) {
  // The && short-circuits: when the configuration cannot be stored, the log nodes are not written
  // and the result is 0.
  return WriteConfigData(pDataManager) && WriteLogNodes(pDataManager) ? 1 : 0;
}

int CReceiveServiceParams::ReadConfigData(DataManager* pDataManager) {
  // The configuration is read first and its result is not checked; this method returns 1 in every
  // case.
  m_Config.readConfigData(pDataManager);
  IDataStore* store = nullptr;
  if (pDataManager != nullptr && pDataManager->GetDataStore(L"LDAPConnections", store)) {
    // The list is cleared only when the node exists; without "LDAPConnections" the names from an
    // earlier read stay.
    m_lstLDAPConnections.RemoveAll();
    ReadDataStoreStringList(store, L"Moniker", m_lstLDAPConnections);
  }
  return 1;
}

int CReceiveServiceParams::WriteConfigData(DataManager* pDataManager) {
  // The result of WriteServerConfig is returned unchanged, so WriteLogData stops when it fails.
  return WriteServerConfig(m_Config, pDataManager, L"receive");
}

void CReceiveServiceParams::ProcessServiceStatistics(DataStore* pStats) {
  CServiceStatistics& stats = GetStatistics();
  // Each reader is given 0 or an empty string as its default; the totals are kept as strings and
  // shown exactly as read.
  ReadDataStoreInt(pStats, L"ActiveThreads", stats.m_nActiveThreads, 0);
  ReadDataStoreString(pStats, L"UpTime", stats.m_strUpTime, L"");
  ReadDataStoreInt(pStats, L"Paused", stats.m_nPaused, 0);
  ReadDataStoreString(pStats, L"TotalConnections", stats.m_strTotalConnections, L"");
  ReadDataStoreString(pStats, L"DeniedConnections", stats.m_strDeniedConnections, L"");
  ReadDataStoreString(pStats, L"TotalMessages", stats.m_strTotalMessages, L"");
  ReadDataStoreString(pStats, L"TotalMB", stats.m_strTotalMB, L"");
}

void CReceiveServiceParams::InitialiseServiceStatusParams(CServiceStatusList* pList) {
  if (pList == nullptr) return;
  // The service line uses the service type as its id; its last argument 3 is the same value
  // AddStatsData gives this line while the service is not running.
  AddLine(pList, m_strDisplayName, static_cast<int>(GetServiceType()), 0, kGroup,
          CServiceStatusItem::kNoThreshold, 0, 3);
  // Each LineID here is given the same third argument that AddStatsData passes again for that id,
  // e.g. LineID(3) with 14 in both places.
  AddLine(pList, L"Uptime: ", LineID(1), 2, kGroup);
  AddLine(pList, L"Total Messages: ", LineID(2), 1, kGroup);
  AddLine(pList, L"Total MB: ", LineID(3), 14, kGroup);
  // LineID(4) never gets a value in AddStatsData; it only heads the three connection lines that
  // follow.
  AddLine(pList, L"Connections: ", LineID(4), 8, kGroup);
  AddLine(pList, L"Total: ", LineID(5), 15, kGroup);
  AddLine(pList, L"Active: ", LineID(6), 13, kGroup);
  AddLine(pList, L"Denied: ", LineID(7), 12, kGroup);
}

void CReceiveServiceParams::AddStatsData(ServiceStatusList* pList) {
  if (pList == nullptr) return;
  const int type = static_cast<int>(GetServiceType());
  const CServiceStatistics& stats = GetStatistics();
  // Any state other than 1 reports 3 on the service line and blanks the uptime line; the other
  // lines get no value.
  if (GetState() != 1) {
    AddValue(pList, type, ServiceStatusItem::kServiceLine, 0, L"", 3);
    AddValue(pList, LineID(1), ServiceStatusItem::kText, 2);
    return;
  }
  // While running, the service line shows 1 when the paused counter is non-zero and 0 otherwise.
  AddValue(pList, type, ServiceStatusItem::kServiceLine, 0, L"", stats.m_nPaused != 0 ? 1 : 0);
  AddValue(pList, LineID(1), ServiceStatusItem::kText, 2, stats.m_strUpTime);
  AddValue(pList, LineID(2), ServiceStatusItem::kText, 1, stats.m_strTotalMessages);
  AddValue(pList, LineID(3), ServiceStatusItem::kText, 14, stats.m_strTotalMB);
  AddValue(pList, LineID(5), ServiceStatusItem::kText, 15, stats.m_strTotalConnections);
  // The active count is the only integer line; it comes from the active thread counter.
  AddValue(pList, LineID(6), ServiceStatusItem::kInteger, 13, L"", stats.m_nActiveThreads);
  AddValue(pList, LineID(7), ServiceStatusItem::kText, 12, stats.m_strDeniedConnections);
}

CString CReceiveServiceParams::GetConfigText() {
  const ReceiveServiceConfig& c = m_Config;
  // Each list below adds one line per entry and nothing when it is empty, so the length of the
  // section follows the configuration.
  CString text = ReportHeading(L"Receive Service Parameters");
  text += Line(L"Received Messages:\t\t%s \r\n", c.getRecievedPath().c_str());
  // The rules report passes the same 2 and 4 for its system and console log lines.
  text += LogSwitchLine(2, L"System Log:\t\t\t%s\r\n");
  text += LogSwitchLine(4, L"Real-time console log:\t\t%s\r\n");
  text += LogSwitchLine(0, L"Connection Log/Receive Log:\t%s\r\n");
  text += Line(L"SMTP Port:\t\t\t%d\r\n", c.getSMTPPort());
  // The configured name is printed only when the default-name switch is off; otherwise the live
  // host name is shown.
  if (c.useDefaultComputerName()) {
    text += Line(L"Use Windows Computer name:\t%s\r\n", ComputerName());
  } else {
    text += Line(L"Use Specify Computer name:\t%s\r\n", c.getComputerNameToUse().c_str());
  }
  text += SwitchLine(L"Secure SMTP over SSL (SMTPS):\t%s\r\n", c.isSMTPSEnabled());
  text += Line(L"SMTPS Port:\t\t%d\r\n", c.getSMTPSPort());
  text += L"Custom SMTP greeting text:\r\n";
  text += Line(L"\t\t%s\n", c.getGreetingText().c_str());
  // EnabledText fills the leading %s, so a single line shows both the switch and its limit.
  text += Line(L"%s disconnect client after %d RSET commands\r\n", EnabledText(c.isMaxMessagesPerConnectionEnabled()),
                    c.getMaxMessagesPerConnection());
  // Follows the client-name lookup switch, as the report always has.
  text += SwitchLine(L"AlwaysCheckPDSendIP:\t\t%s\r\n", c.isClientNameLookupEnabled());
  text += SwitchLine(L"DenyBangRouting:\t\t%s\r\n", c.isBangRoutingDisabled());
  text += SwitchLine(L"DenySourceRouting:\t\t%s\r\n", c.isSourceRoutingDisabled());
  text += SwitchLine(L"DenyQuotedRouting:\t\t%s\r\n", c.isQuotedRoutingDisabled());
  text += SwitchLine(L"DenyPercentHack:\t\t%s\r\n", c.isPercentHackDisabled());
  text += Line(L"Maximum active Inbound connections:\t\t%d\r\n", c.getMaxActiveConnections());
  text += Line(L"%s limit connections from trusted IP:\t%d\r\n", EnabledText(c.isMaxRelayConnectionsEnabled()),
                    c.getMaxRelayConnections());
  text += Line(L"%s limit connections from unknown IP:\t%d\r\n", EnabledText(c.isMaxUnknownConnectionsEnabled()),
                    c.getMaxUnknownConnections());
  text += Line(L"Inbound Idle Timeout:\t\t\t\t%d seconds\r\n", c.getSMTPTimeout());
  text += Line(L"%s limit maximum message size:\t\t%dMB\r\n", EnabledText(c.isMaxFileSizeLimited()), c.getMaxMessageSize());
  text += Line(L"%s limit maximum data per connection:\t%dMB\r\n", EnabledText(c.isMaxLimitPerConnectionEnabled()),
                    c.getMaxDataPerConnection());
  text += SwitchLine(L"Auth-Login:\t\t\t%s\r\n", c.isAuthLoginEnabled());
  text += SwitchLine(L"Auth-Plain:\t\t\t%s\r\n", c.isAuthPlainEnabled());
  text += SwitchLine(L"Auth-CRAMMD5:\t\t\t%s\r\n", c.isAuthCRAMMD5Enabled());
  text += SwitchLine(L"Pipelining:\t\t\t%s\r\n", c.isPipeliningEnabled());
  text += SwitchLine(L"Chunking:\t\t\t%s\r\n", c.isChunkingEnabled());
  text += SwitchLine(L"STARTTLS:\t\t\t%s\r\n", c.isTLSEnabled());
  // One buffer is reused by every encode call below; each line is formatted straight after its
  // encode.
  std::wstring encoded;
  for (const ProtectedDomain& domain : c.getProtectedDomains()) {
    domain.encode(encoded);
    text += Line(L"Protected domain entry:\t\t%s\r\n", encoded.c_str());
  }
  // Legend for the numeric relay type carried inside each encoded relay entry that follows.
  text += L"Mail Relay Types: 0 - Outbound, 1 - Inbound, 2 - Inbound/Outbound, 3 - Open Relay, 4 - Outlying\r\n";
  for (const MailRelay& relay : c.getMailRelays()) {
    relay.encode(encoded);
    text += Line(L"Mail Relay Entry:\t\t%s\r\n", encoded.c_str());
  }
  text += SwitchLine(L"Deny connections from all non-trusted IPs:\t%s\r\n", c.denyConnectionsFromOtherIPs());
  // Blacklisted domains print only their domain name, not an encoded form.
  for (const BlackListedDomain& domain : c.getBlackListedDomains()) {
    text += Line(L"Blacklist Entry:\t\t%s\r\n", domain.getDomain().c_str());
  }
  for (const BlackListExclusion& exclusion : c.getBlackListExclusions()) {
    exclusion.encode(encoded);
    text += Line(L"Blacklist Exclusion Entry:\t%s\r\n", encoded.c_str());
  }
  // The wording depends on two settings at once; see ReverseDNSLine.
  text += ReverseDNSLine();
  EachLine(text, L"Skip IP from DNS lookup:\t%s\r\n", c.getDNSExclusionList());
  text += SwitchLine(L"DNS Blacklist Lookup:\t\t\t%s\r\n", c.isDNSBlackListingEnabled());
  // The only-log switch picks one of the two fixed action lines.
  text += c.isOnlyLogIfBlackListedEnabled() ? L"Action taken if DNS Blacklist lookup failed:\tLog only\r\n"
                                            : L"Action taken if DNS Blacklist lookup failed:\t Deny connection\r\n";
  EachLine(text, L"DNS Blacklist Server:\t\t\t%s\r\n", c.getRBLServerList());
  EachLine(text, L"DNS Blacklist Skip:\t\t\t%s\r\n", c.getRBLExclusionList());
  text += SwitchLine(L"Directory Harvest Detection:\t\t%s\r\n", c.isDHADetectionEnabled());
  // These names come from m_lstLDAPConnections, filled by ReadConfigData, not from m_Config, so
  // the list is empty until a read has found "LDAPConnections".
  for (POSITION pos = m_lstLDAPConnections.GetHeadPosition(); pos != nullptr;) {
    text += Line(L"LDAP Server : \t\t\t\t%s\r\n", m_lstLDAPConnections.GetNext(pos));
  }
  text += Line(L"Max invalid addresses per connection:\t%d\r\n", c.getMaxInvalidAddrsPerConForDHA());
  text += Line(L"Max invalid addresses per IP per hour:\t%d\r\n", c.getMaxInvalidAddrsPerIPForDHA());
  // Any DHA action other than DHA_LOG_ONLY is reported as a block of the given number of hours.
  text += c.getDHAAction() != ReceiveServiceConfig::DHA_LOG_ONLY
              ? Line(L"Action taken if DHA is detected:\tDeny connections from IP for %d hour(s)\r\n",
                     c.getDHAHoursToBlock())
              : CString(L"Action taken if DHA is detected:\tLog only\r\n");
  EachLine(text, L"LDAP over-ride list entry:\t%s\r\n", c.getDHAExclusionList());
  text += SwitchLine(L"Denial of Service Detection:\t\t%s\r\n", c.isDOSDetectionEnabled());
  text += Line(L"Max incomplete SMTP sessions:\t\t%d\r\n", c.getMaxIncompleteSessions());
  // As with DHA, any DoS action other than DOS_LOG_ONLY is reported as a block of the given number
  // of hours.
  text += c.getDOSAction() != ReceiveServiceConfig::DOS_LOG_ONLY
              ? Line(L"Action taken if DoS is detected:\tDeny connections from IP for %d hour(s)\r\n",
                     c.getDOSBlockHours())
              : CString(L"Action taken if DoS is detected:\tLog only\r\n");
  EachLine(text, L"Skip IP from DoS lookup:\t%s\r\n", c.getDOSExcludeList());
  for (const AuthenticatedUser& user : c.getAuthenticatedUsers()) {
    text += Line(L"Remote User Authentication Entry:\t%s\r\n", user.getUserName().c_str());
  }
  // The email authentication singleton formats its own section from the configured objects, and
  // that section ends the report.
  text += amEmailAuthManager::GetInstance()->GetConfigText(c.getEmailAuthenticationObjects());
  return text;
}

// With client-name lookup off the line says Disabled whatever the DNS action is; otherwise the
// action picks the wording, and any value besides the three reject actions reports logging only.
CString CReceiveServiceParams::ReverseDNSLine() const {
  if (!m_Config.isClientNameLookupEnabled()) return L"Reverse DNS Lookup:\t\tDisabled\r\n";
  switch (m_Config.getDNSAction()) {
    case ReceiveServiceConfig::DNS_REJECT_NO_RECORD:
      return L"Reverse DNS Lookup:\t\tEnabled, deny if no DNS record.\r\n";
    case ReceiveServiceConfig::DNS_REJECT_MISMATCH:
      return L"Reverse DNS Lookup:\t\tEnabled, deny if DSN record fails to match HELO string.\r\n";
    case ReceiveServiceConfig::DNS_REJECT_BOTH:
      return L"Reverse DNS Lookup:\t\tEnabled, deny if no DNS record or DSN record fails to match HELO string.\r\n";
    default:
      return L"Reverse DNS Lookup:\t\tEnabled, logging only.\r\n";
  }
}

int CReceiveServiceParams::ConvertToUNCPath(const CString& path, CString& result) {
  result = path;
  return 1;
}
