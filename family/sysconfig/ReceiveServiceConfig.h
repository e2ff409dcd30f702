// The receive service's complete configuration: folders, SMTP properties, connection and size limits,
// ESMTP extensions, protected domains, relays, blacklists, reverse DNS, DNS blacklist and reputation
// checks, directory-harvest and denial-of-service detection, remote users and the sender-authentication
// settings. Default-constructed it holds the documented defaults (a working system); readConfigData and
// writeConfigData move it to and from the data-store node "SMTPReceiver" (the layout is listed in the
// .cpp). Limits in megabytes count 1,024,000 bytes.
#pragma once

#include <string>
#include <vector>

#include "family/sysconfig/AuthenticatedUser.h"
#include "family/sysconfig/BlackListExclusion.h"
#include "family/sysconfig/BlackListedDomain.h"
#include "family/sysconfig/DomainList.h"
#include "family/sysconfig/DomainSubstitution.h"
#include "family/amsenderauth/EmailAuthenticationObjects.h"
#include "family/sysconfig/MailRelay.h"
#include "family/sysconfig/ProtectedDomain.h"
#include "family/sysconfig/ServerConfig.h"
#include "family/sysconfig/StoredFolders.h"
#include "family/sysconfig/TLSDomain.h"
#include "family/sysconfig/ThresholdAlertParams.h"

// A copyable value object: the defaulted copy operations below copy every member, so a whole
// configuration can be duplicated, edited and assigned back as a unit. It supplies ServerConfig's
// virtual read, write and destructor.
class ReceiveServiceConfig : public ServerConfig {
 public:
  // The two values are spelled out, so the number an action converts to stays fixed even if names
  // are added or reordered.
  enum DHAAction { DHA_LOG_ONLY = 0, DHA_DENY_CONNECTIONS = 1 };
  // Same numbering as DHAAction, 0 logs and 1 denies, but a distinct type, so the two settings
  // can't be mixed up without a cast.
  enum DOSAction { DOS_LOG_ONLY = 0, DOS_DENY_CONNECTIONS = 1 };
  // Reverse DNS: 1-3 reject (no PTR record, PTR differs from HELO, both); 0 and 4-6 only log (nothing
  // ticked, no PTR record, PTR differs, both).
  enum DNSAction {
    DNS_LOG_ONLY = 0,
    DNS_REJECT_NO_RECORD = 1,
    DNS_REJECT_MISMATCH = 2,
    // 3 is 1 | 2, the two reject cases together.
    DNS_REJECT_BOTH = 3,
    // Each log-only value is its reject counterpart plus 3: 4 = 1 + 3, 5 = 2 + 3, 6 = 3 + 3.
    DNS_LOG_NO_RECORD = 4,
    DNS_LOG_MISMATCH = 5,
    DNS_LOG_BOTH = 6,
  };

  // The reputation service's server, offered by the settings page.
  static constexpr const wchar_t* DEFAULT_REPUTATION_SERVER = L"reputation.corvane.net";
  // Where the node lives in the configuration data store.
  static constexpr const wchar_t* NODE_NAME = L"SMTPReceiver";

  // Defined out of line. Members with an in-class initializer below start at that value unless
  // this constructor sets them, and the others (strings, lists, folder record) start
  // default-constructed unless it sets them.
  ReceiveServiceConfig();
  // Memberwise, so the copy carries the stored-folder record and the sender-authentication update
  // flag along with the settings.
  ReceiveServiceConfig(const ReceiveServiceConfig&) = default;
  ReceiveServiceConfig& operator=(const ReceiveServiceConfig&) = default;
  // Declared with override, which requires ServerConfig's destructor to be virtual, so deleting
  // through a ServerConfig pointer reaches this one.
  ~ReceiveServiceConfig() override;

  // Overrides ServerConfig's reader, so a call through a ServerConfig pointer or reference lands
  // here; the store is reached only through a const pointer.
  void readConfigData(const DataManager* dataManager) override;
  // A const member: saving can't alter any setting, so the object stays usable exactly as it was
  // after a write.
  void writeConfigData(DataManager* dataManager) const override;

  // Folder and alert. The received-mail folder keeps its trailing separator.
  const std::wstring& getRecievedPath() const { return m_recievedPath; }
  // Stored exactly as given; nothing here appends the trailing separator, so a caller must pass
  // it.
  void setRecievedPath(const std::wstring& path) { m_recievedPath = path; }
  const ThresholdAlertParams& getThresholdAlertParams() const { return m_thresholdAlert; }
  void setThresholdAlertParams(const ThresholdAlertParams& params) { m_thresholdAlert = params; }

  // SMTP properties.
  unsigned int getSMTPPort() const { return m_smtpPort; }
  // No range check: any unsigned value, 0 or one above 65535 included, is kept as given, and the
  // same holds for every inline numeric setter in this class.
  void setSMTPPort(unsigned int port) { m_smtpPort = port; }
  bool isSMTPSEnabled() const { return m_smtpsEnabled; }
  void setIsSMTPSEnabled(bool enabled) { m_smtpsEnabled = enabled; }
  unsigned int getSMTPSPort() const { return m_smtpsPort; }
  // The SMTPS port (465 by default) is kept whatever the switch holds, so turning SMTPS off and on
  // again restores it.
  void setSMTPSPort(unsigned int port) { m_smtpsPort = port; }
  bool useDefaultComputerName() const { return m_useDefaultComputerName; }
  // The switch and the name are separate fields; setting one leaves the other untouched.
  void setUseDefaultComputerName(bool use) { m_useDefaultComputerName = use; }
  const std::wstring& getComputerNameToUse() const { return m_computerNameToUse; }
  void setComputerNameToUse(const std::wstring& name) { m_computerNameToUse = name; }
  const std::wstring& getGreetingText() const { return m_greetingText; }
  void setGreetingText(const std::wstring& text) { m_greetingText = text; }

  // Connections and sizes (time-out in seconds, sizes in megabytes).
  unsigned int getMaxActiveConnections() const { return m_maxActiveConnections; }
  // 1500 simultaneous connections by default.
  void setMaxActiveConnections(unsigned int count) { m_maxActiveConnections = count; }
  bool isMaxRelayConnectionsEnabled() const { return m_maxRelayConnectionsEnabled; }
  // Each limit below pairs a switch with a value, and the value survives while its switch is off:
  // relay connections keep 1000 and unknown connections 100 by default.
  void setIsMaxRelayConnectionsEnabled(bool enabled) { m_maxRelayConnectionsEnabled = enabled; }
  unsigned int getMaxRelayConnections() const { return m_maxRelayConnections; }
  void setMaxRelayConnections(unsigned int count) { m_maxRelayConnections = count; }
  bool isMaxUnknownConnectionsEnabled() const { return m_maxUnknownConnectionsEnabled; }
  void setIsMaxUnknownConnectionsEnabled(bool enabled) { m_maxUnknownConnectionsEnabled = enabled; }
  unsigned int getMaxUnknownConnections() const { return m_maxUnknownConnections; }
  void setMaxUnknownConnections(unsigned int count) { m_maxUnknownConnections = count; }
  unsigned int getSMTPTimeout() const { return m_smtpTimeout; }
  // 300 seconds by default, five minutes.
  void setSMTPTimeout(unsigned int seconds) { m_smtpTimeout = seconds; }
  bool isMaxFileSizeLimited() const { return m_maxFileSizeLimited; }
  void setIsMaxFileSizeLimited(bool limited) { m_maxFileSizeLimited = limited; }
  unsigned int getMaxMessageSize() const { return m_maxMessageSize; }
  // Megabytes of 1,024,000 bytes: the default 20 is 20,480,000 bytes. The value is held whether or
  // not isMaxFileSizeLimited is on.
  void setMaxMessageSize(unsigned int megabytes) { m_maxMessageSize = megabytes; }
  bool isMaxLimitPerConnectionEnabled() const { return m_maxLimitPerConnectionEnabled; }
  void setIsMaxLimitPerConnectionEnabled(bool enabled) { m_maxLimitPerConnectionEnabled = enabled; }
  unsigned int getMaxDataPerConnection() const { return m_maxDataPerConnection; }
  // 70 by default, 71,680,000 bytes when counted as for the message size.
  void setMaxDataPerConnection(unsigned int megabytes) { m_maxDataPerConnection = megabytes; }
  bool isMaxMessagesPerConnectionEnabled() const { return m_maxMessagesPerConnectionEnabled; }
  void setIsMaxMessagesPerConnectionEnabled(bool enabled) { m_maxMessagesPerConnectionEnabled = enabled; }
  unsigned int getMaxMessagesPerConnection() const { return m_maxMessagesPerConnection; }
  void setMaxMessagesPerConnection(unsigned int count) { m_maxMessagesPerConnection = count; }

  // ESMTP extensions. AUTH is offered when it is enabled, at least one user is configured, with the
  // mechanisms switched on.
  bool isAuthEnabled() const { return m_authEnabled; }
  // The mechanism switches are independent of this one and of each other; all four start true.
  void setIsAuthEnabled(bool enabled) { m_authEnabled = enabled; }
  bool isAuthLoginEnabled() const { return m_authLoginEnabled; }
  void setIsAuthLoginEnabled(bool enabled) { m_authLoginEnabled = enabled; }
  bool isAuthPlainEnabled() const { return m_authPlainEnabled; }
  void setIsAuthPlainEnabled(bool enabled) { m_authPlainEnabled = enabled; }
  bool isAuthCRAMMD5Enabled() const { return m_authCRAMMD5Enabled; }
  void setIsAuthCRAMMD5Enabled(bool enabled) { m_authCRAMMD5Enabled = enabled; }
  bool isPipeliningEnabled() const { return m_pipeliningEnabled; }
  void setIsPipeliningEnabled(bool enabled) { m_pipeliningEnabled = enabled; }
  bool isChunkingEnabled() const { return m_chunkingEnabled; }
  void setIsChunkingEnabled(bool enabled) { m_chunkingEnabled = enabled; }
  // STARTTLS.
  bool isTLSEnabled() const { return m_tlsEnabled; }
  // True by default, like pipelining and chunking.
  void setIsTLSEnabled(bool enabled) { m_tlsEnabled = enabled; }

  // Anti-spoof and anti-relay.
  bool isSpoofedPDFromAddressDenied() const { return m_spoofedPDFromAddressDenied; }
  // False by default, while the four routing switches below start true.
  void setIsSpoofedPDFromAddressDenied(bool denied) { m_spoofedPDFromAddressDenied = denied; }
  bool isBangRoutingDisabled() const { return m_bangRoutingDisabled; }
  // The parameter names the disabled state: true switches bang routing off, and passing false
  // turns it on. The three setters below follow the same sense.
  void setIsBangRoutingDisabled(bool disabled) { m_bangRoutingDisabled = disabled; }
  bool isQuotedRoutingDisabled() const { return m_quotedRoutingDisabled; }
  void setIsQuotedRoutingDisabled(bool disabled) { m_quotedRoutingDisabled = disabled; }
  bool isSourceRoutingDisabled() const { return m_sourceRoutingDisabled; }
  void setIsSourceRoutingDisabled(bool disabled) { m_sourceRoutingDisabled = disabled; }
  bool isPercentHackDisabled() const { return m_percentHackDisabled; }
  void setIsPercentHackDisabled(bool disabled) { m_percentHackDisabled = disabled; }

  // Domains, relays and users.
  const std::vector<ProtectedDomain>& getProtectedDomains() const { return m_protectedDomains; }
  // Each list setter replaces the whole vector; references or element pointers taken earlier, such
  // as one returned by findMailRelay, may not survive it.
  void setProtectedDomains(const std::vector<ProtectedDomain>& domains) { m_protectedDomains = domains; }
  const std::vector<MailRelay>& getMailRelays() const { return m_mailRelays; }
  void setMailRelays(const std::vector<MailRelay>& relays) { m_mailRelays = relays; }
  // The first relay whose block holds the address text, or null; throws ConfigException
  // (INVALID_IP_ADDRESS) for a text that is not one IP address.
  const MailRelay* findMailRelay(const std::wstring& ip) const;
  // Refuse connections from IPs that are no trusted relay.
  bool denyConnectionsFromOtherIPs() const { return m_denyConnectionsFromOtherIPs; }
  // False by default, so nothing here restricts connections to the relay list until it is set.
  void setDenyConnectionsFromOtherIPs(bool deny) { m_denyConnectionsFromOtherIPs = deny; }
  // Sender domains that must use TLS.
  const std::vector<TLSDomain>& getTLSDomains() const { return m_tlsDomains; }
  void setTLSDomains(const std::vector<TLSDomain>& domains) { m_tlsDomains = domains; }
  const std::vector<BlackListedDomain>& getBlackListedDomains() const { return m_blackListedDomains; }
  void setBlackListedDomains(const std::vector<BlackListedDomain>& domains) { m_blackListedDomains = domains; }
  const std::vector<BlackListExclusion>& getBlackListExclusions() const { return m_blackListExclusions; }
  void setBlackListExclusions(const std::vector<BlackListExclusion>& exclusions) { m_blackListExclusions = exclusions; }
  const std::vector<AuthenticatedUser>& getAuthenticatedUsers() const { return m_authenticatedUsers; }
  void setAuthenticatedUsers(const std::vector<AuthenticatedUser>& users) { m_authenticatedUsers = users; }

  // Reverse DNS lookup of the client.
  bool isClientNameLookupEnabled() const { return m_clientNameLookupEnabled; }
  // False by default; while it is off, the action (DNS_LOG_ONLY by default) and the exclusion list
  // are still stored and returned.
  void setIsClientNameLookupEnabled(bool enabled) { m_clientNameLookupEnabled = enabled; }
  DNSAction getDNSAction() const { return m_dnsAction; }
  void setDNSAction(DNSAction action) { m_dnsAction = action; }
  const DomainList& getDNSExclusionList() const { return m_dnsExclusionList; }
  void setDNSExclusionList(const DomainList& list) { m_dnsExclusionList = list; }

  // DNS blacklists and the reputation service (zone: account key, ".", server).
  bool isDNSBlackListingEnabled() const { return m_dnsBlackListingEnabled; }
  void setIsDNSBlackListingEnabled(bool enabled) { m_dnsBlackListingEnabled = enabled; }
  bool isOnlyLogIfBlackListedEnabled() const { return m_onlyLogIfBlackListed; }
  // Starts true while blacklisting itself starts false; this switch and the reputation switch are
  // stored independently of isDNSBlackListingEnabled.
  void setIsOnlyLogIfBlackListedEnabled(bool enabled) { m_onlyLogIfBlackListed = enabled; }
  bool isAmbrelReputationEnabled() const { return m_ambrelReputationEnabled; }
  void setIsAmbrelReputationEnabled(bool enabled) { m_ambrelReputationEnabled = enabled; }
  const DomainList& getRBLServerList() const { return m_rblServerList; }
  void setRBLServerList(const DomainList& list) { m_rblServerList = list; }
  const DomainList& getRBLExclusionList() const { return m_rblExclusionList; }
  void setRBLExclusionList(const DomainList& list) { m_rblExclusionList = list; }
  const std::wstring& getMRVURL() const { return m_mrvUrl; }
  void setMRVURL(const std::wstring& url) { m_mrvUrl = url; }
  const std::wstring& getMRVAccountKey() const { return m_mrvAccountKey; }
  // The URL and account key are stored as given, without checks.
  void setMRVAccountKey(const std::wstring& key) { m_mrvAccountKey = key; }

  // Directory-harvest detection.
  bool isDHADetectionEnabled() const { return m_dhaDetectionEnabled; }
  void setIsDHADetectionEnabled(bool enabled) { m_dhaDetectionEnabled = enabled; }
  bool isDHADomainSubstitutionEnabled() const { return m_dhaDomainSubstitutionEnabled; }
  void setIsDHADomainSubstitutionEnabled(bool enabled) { m_dhaDomainSubstitutionEnabled = enabled; }
  DHAAction getDHAAction() const { return m_dhaAction; }
  // Defaults to denying connections even though detection starts off; the action keeps its value
  // while detection is off.
  void setDHAAction(DHAAction action) { m_dhaAction = action; }
  unsigned int getMaxInvalidAddrsPerConForDHA() const { return m_maxInvalidAddrsPerConForDHA; }
  // Defaults: 5 invalid addresses per connection, 30 per IP, and a block of 24 hours from
  // getDHAHoursToBlock.
  void setMaxInvalidAddrsPerConForDHA(unsigned int count) { m_maxInvalidAddrsPerConForDHA = count; }
  unsigned int getMaxInvalidAddrsPerIPForDHA() const { return m_maxInvalidAddrsPerIPForDHA; }
  void setMaxInvalidAddrsPerIPForDHA(unsigned int count) { m_maxInvalidAddrsPerIPForDHA = count; }
  unsigned int getDHAHoursToBlock() const { return m_dhaHoursToBlock; }
  void setDHAHoursToBlock(unsigned int hours) { m_dhaHoursToBlock = hours; }
  const DomainList& getDHAExclusionList() const { return m_dhaExclusionList; }
  void setDHAExclusionList(const DomainList& list) { m_dhaExclusionList = list; }
  const std::vector<DomainSubstitution>& getDHADomainSubstitutions() const { return m_dhaDomainSubstitutions; }
  // The substitution list is separate from its switch, so it survives while substitution is off.
  void setDHADomainSubstitutions(const std::vector<DomainSubstitution>& list) { m_dhaDomainSubstitutions = list; }

  // Denial-of-service detection.
  bool isDOSDetectionEnabled() const { return m_dosDetectionEnabled; }
  void setIsDOSDetectionEnabled(bool enabled) { m_dosDetectionEnabled = enabled; }
  DOSAction getDOSAction() const { return m_dosAction; }
  // As with DHA, the default action denies while detection starts off; the limits default to 30
  // incomplete sessions and a 24-hour block.
  void setDOSAction(DOSAction action) { m_dosAction = action; }
  unsigned int getMaxIncompleteSessions() const { return m_maxIncompleteSessions; }
  void setMaxIncompleteSessions(unsigned int count) { m_maxIncompleteSessions = count; }
  unsigned int getDOSBlockHours() const { return m_dosBlockHours; }
  void setDOSBlockHours(unsigned int hours) { m_dosBlockHours = hours; }
  const DomainList& getDOSExcludeList() const { return m_dosExcludeList; }
  void setDOSExcludeList(const DomainList& list) { m_dosExcludeList = list; }

  // Sender authentication. Replacing the objects raises the update flag, which the settings shell reads
  // and clears; the flag is not stored.
  const EmailAuthenticationObjects& getEmailAuthenticationObjects() const { return m_emailAuthObjects; }
  // Defined out of line, unlike the other setters, since it does more than assign.
  void setEmailAuthenticationObjects(const EmailAuthenticationObjects& objects);
  bool isEmailAuthObjectsUpdated() const { return m_emailAuthObjectsUpdated; }
  // Lets the flag be raised or cleared without replacing the objects.
  void setEmailAuthObjectsUpdateFlag(bool updated) { m_emailAuthObjectsUpdated = updated; }

 private:
  // Static and templated on both the object and the IO type: instantiated with a const Self it can
  // only read the members, which fits the const writeConfigData.
  template <class Self, class IO>
  static void exchange(Self& self, IO& io);

  // Folders as stored, for writing back unchanged ones as they were read.
  StoredFolders m_storedFolders;
  // No in-class initializer, so it stays empty unless the constructor sets it.
  std::wstring m_recievedPath;
  ThresholdAlertParams m_thresholdAlert;

  unsigned int m_smtpPort = 25;
  bool m_smtpsEnabled = false;
  unsigned int m_smtpsPort = 465;
  // The switch starts true and the name below starts without an initializer, so an unset name is
  // empty.
  bool m_useDefaultComputerName = true;
  std::wstring m_computerNameToUse;
  std::wstring m_greetingText;

  unsigned int m_maxActiveConnections = 1500;
  bool m_maxRelayConnectionsEnabled = false;
  unsigned int m_maxRelayConnections = 1000;
  bool m_maxUnknownConnectionsEnabled = false;
  unsigned int m_maxUnknownConnections = 100;
  unsigned int m_smtpTimeout = 300;
  bool m_maxFileSizeLimited = false;
  unsigned int m_maxMessageSize = 20;
  bool m_maxLimitPerConnectionEnabled = false;
  unsigned int m_maxDataPerConnection = 70;
  bool m_maxMessagesPerConnectionEnabled = false;
  unsigned int m_maxMessagesPerConnection = 10;

  bool m_authEnabled = true;
  bool m_authLoginEnabled = true;
  bool m_authPlainEnabled = true;
  bool m_authCRAMMD5Enabled = true;
  bool m_pipeliningEnabled = true;
  bool m_chunkingEnabled = true;
  bool m_tlsEnabled = true;

  bool m_spoofedPDFromAddressDenied = false;
  bool m_bangRoutingDisabled = true;
  bool m_quotedRoutingDisabled = true;
  bool m_sourceRoutingDisabled = true;
  bool m_percentHackDisabled = true;

  std::vector<ProtectedDomain> m_protectedDomains;
  std::vector<MailRelay> m_mailRelays;
  bool m_denyConnectionsFromOtherIPs = false;
  std::vector<TLSDomain> m_tlsDomains;
  std::vector<BlackListedDomain> m_blackListedDomains;
  std::vector<BlackListExclusion> m_blackListExclusions;
  std::vector<AuthenticatedUser> m_authenticatedUsers;

  bool m_clientNameLookupEnabled = false;
  DNSAction m_dnsAction = DNS_LOG_ONLY;
  DomainList m_dnsExclusionList;

  bool m_dnsBlackListingEnabled = false;
  bool m_onlyLogIfBlackListed = true;
  bool m_ambrelReputationEnabled = false;
  DomainList m_rblServerList;
  DomainList m_rblExclusionList;
  std::wstring m_mrvUrl;
  std::wstring m_mrvAccountKey;

  bool m_dhaDetectionEnabled = false;
  bool m_dhaDomainSubstitutionEnabled = false;
  DHAAction m_dhaAction = DHA_DENY_CONNECTIONS;
  unsigned int m_maxInvalidAddrsPerConForDHA = 5;
  unsigned int m_maxInvalidAddrsPerIPForDHA = 30;
  unsigned int m_dhaHoursToBlock = 24;
  DomainList m_dhaExclusionList;
  std::vector<DomainSubstitution> m_dhaDomainSubstitutions;

  bool m_dosDetectionEnabled = false;
  DOSAction m_dosAction = DOS_DENY_CONNECTIONS;
  unsigned int m_maxIncompleteSessions = 30;
  unsigned int m_dosBlockHours = 24;
  DomainList m_dosExcludeList;

  EmailAuthenticationObjects m_emailAuthObjects;
  // Not part of the stored settings, yet copied by the defaulted copy operations, so a copy taken
  // after setEmailAuthenticationObjects still reports an update.
  bool m_emailAuthObjectsUpdated = false;
};
