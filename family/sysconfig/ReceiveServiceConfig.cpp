// The receive service's configuration; see ReceiveServiceConfig.h.
#include "family/sysconfig/ReceiveServiceConfig.h"

#include "family/sysconfig/ConfigNodeReader.h"
#include "family/sysconfig/ConfigNodeWriter.h"

// The default folder follows the installation root like a stored "${AM_ROOT}" folder.
ReceiveServiceConfig::ReceiveServiceConfig()
    : m_recievedPath(m_storedFolders.remember(L"ReceivedPath", L"${AM_ROOT}/queue/received/")) {}

ReceiveServiceConfig::~ReceiveServiceConfig() = default;

// The data-store layout of node "SMTPReceiver": every setting, its key and its stored form (int: an
// integer, switches 0/1; text; list: a list of texts, items encoded as their classes describe). The
// domain substitution keys are also read by the receive service's directory lookup.
template <class Self, class IO>
void ReceiveServiceConfig::exchange(Self& s, IO& io) {
  io.path(L"ReceivedPath", s.m_recievedPath, s.m_storedFolders);  // text; "${AM_ROOT}" prefix allowed
  io.value(L"ThresholdAlert", s.m_thresholdAlert);                 // int ThresholdAlertEnabled, ThresholdAlertLevel
  io.value(L"SMTPPort", s.m_smtpPort);                             // int
  io.value(L"SMTPSEnabled", s.m_smtpsEnabled);                     // int
  io.value(L"SMTPSPort", s.m_smtpsPort);                           // int
  io.value(L"UseDefaultComputerName", s.m_useDefaultComputerName); // int
  io.value(L"ComputerNameToUse", s.m_computerNameToUse);           // text
  io.value(L"GreetingText", s.m_greetingText);                     // text
  io.value(L"MaxActiveConnections", s.m_maxActiveConnections);
  io.value(L"MaxRelayConnectionsEnabled", s.m_maxRelayConnectionsEnabled);
  io.value(L"MaxRelayConnections", s.m_maxRelayConnections);
  io.value(L"MaxUnknownConnectionsEnabled", s.m_maxUnknownConnectionsEnabled);
  io.value(L"MaxUnknownConnections", s.m_maxUnknownConnections);
  io.value(L"SMTPTimeout", s.m_smtpTimeout);
  io.value(L"MaxFileSizeLimited", s.m_maxFileSizeLimited);
  io.value(L"MaxMessageSize", s.m_maxMessageSize);
  io.value(L"MaxLimitPerConnectionEnabled", s.m_maxLimitPerConnectionEnabled);
  io.value(L"MaxDataPerConnection", s.m_maxDataPerConnection);
  io.value(L"MaxMessagesPerConnectionEnabled", s.m_maxMessagesPerConnectionEnabled);
  io.value(L"MaxMessagesPerConnection", s.m_maxMessagesPerConnection);
  io.value(L"AuthEnabled", s.m_authEnabled);
  io.value(L"AuthLoginEnabled", s.m_authLoginEnabled);
  io.value(L"AuthPlainEnabled", s.m_authPlainEnabled);
  io.value(L"AuthCRAMMD5Enabled", s.m_authCRAMMD5Enabled);
  io.value(L"PipeliningEnabled", s.m_pipeliningEnabled);
  io.value(L"ChunkingEnabled", s.m_chunkingEnabled);
  io.value(L"TLSEnabled", s.m_tlsEnabled);
  io.value(L"SpoofedPDFromAddressDenied", s.m_spoofedPDFromAddressDenied);
  io.value(L"BangRoutingDisabled", s.m_bangRoutingDisabled);
  io.value(L"QuotedRoutingDisabled", s.m_quotedRoutingDisabled);
  io.value(L"SourceRoutingDisabled", s.m_sourceRoutingDisabled);
  io.value(L"PercentHackDisabled", s.m_percentHackDisabled);
  io.value(L"ProtectedDomains", s.m_protectedDomains);             // list of ProtectedDomain
  io.value(L"MailRelays", s.m_mailRelays);                         // list of MailRelay
  io.value(L"DenyConnectionsFromOtherIPs", s.m_denyConnectionsFromOtherIPs);
  io.value(L"TLSDomains", s.m_tlsDomains);                         // list of TLSDomain
  io.value(L"BlackListedDomains", s.m_blackListedDomains);         // list of BlackListedDomain
  io.value(L"BlackListExclusions", s.m_blackListExclusions);       // list of BlackListExclusion
  io.value(L"AuthenticatedUsers", s.m_authenticatedUsers);         // list of AuthenticatedUser
  io.value(L"ClientNameLookupEnabled", s.m_clientNameLookupEnabled);
  io.enumValue(L"DNSAction", s.m_dnsAction, DNS_LOG_BOTH);         // int 0-6
  io.value(L"DNSExclusionList", s.m_dnsExclusionList);             // list of texts
  io.value(L"DNSBlackListingEnabled", s.m_dnsBlackListingEnabled);
  io.value(L"OnlyLogIfBlackListed", s.m_onlyLogIfBlackListed);
  io.value(L"AmbrelReputationEnabled", s.m_ambrelReputationEnabled);
  io.value(L"RBLServerList", s.m_rblServerList);                   // list of texts
  io.value(L"RBLExclusionList", s.m_rblExclusionList);             // list of texts
  io.value(L"MRVURL", s.m_mrvUrl);                                 // text
  io.value(L"MRVAccountKey", s.m_mrvAccountKey);                   // text
  io.value(L"DHADetectionEnabled", s.m_dhaDetectionEnabled);
  io.value(L"EnableDomainSubLookup", s.m_dhaDomainSubstitutionEnabled);
  io.enumValue(L"DHAAction", s.m_dhaAction, DHA_DENY_CONNECTIONS); // int 0-1
  io.value(L"MaxInvalidAddrsPerConForDHA", s.m_maxInvalidAddrsPerConForDHA);
  io.value(L"MaxInvalidAddrsPerIPForDHA", s.m_maxInvalidAddrsPerIPForDHA);
  io.value(L"DHAHoursToBlock", s.m_dhaHoursToBlock);
  io.value(L"DHAExclusionList", s.m_dhaExclusionList);             // list of texts
  io.value(L"DomainSubList", s.m_dhaDomainSubstitutions);          // list of DomainSubstitution
  io.value(L"DOSDetectionEnabled", s.m_dosDetectionEnabled);
  io.enumValue(L"DOSAction", s.m_dosAction, DOS_DENY_CONNECTIONS); // int 0-1
  io.value(L"MaxIncompleteSessions", s.m_maxIncompleteSessions);
  io.value(L"DOSBlockHours", s.m_dosBlockHours);
  io.value(L"DOSExcludeList", s.m_dosExcludeList);                 // list of texts
  io.value(L"EmailAuthenticationObjects", s.m_emailAuthObjects);   // list of "name;settings"
}

void ReceiveServiceConfig::readConfigData(const DataManager* dataManager) {
  ReceiveServiceConfig loaded;
  ConfigNodeReader reader(dataManager, NODE_NAME);
  exchange(loaded, reader);
  *this = loaded;
}

void ReceiveServiceConfig::writeConfigData(DataManager* dataManager) const {
  ConfigNodeWriter writer(dataManager, NODE_NAME);
  exchange(*this, writer);
}

const MailRelay* ReceiveServiceConfig::findMailRelay(const std::wstring& ip) const {
  for (const MailRelay& relay : m_mailRelays) {
    if (relay.matches(ip)) return &relay;
  }
  return nullptr;
}

void ReceiveServiceConfig::setEmailAuthenticationObjects(const EmailAuthenticationObjects& objects) {
  m_emailAuthObjects = objects;
  m_emailAuthObjectsUpdated = true;
}
