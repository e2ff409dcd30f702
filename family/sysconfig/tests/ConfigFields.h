// Tables of every setting of the receive and send configurations, for the tests that must touch all of
// them: each row names a setting, sets it to a test value different from its default, and compares it
// between two objects. Numbers are distinct and texts awkward, so a setting stored under another's key
// or mangled on the way shows.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "family/sysconfig/ReceiveServiceConfig.h"
#include "family/sysconfig/SendServiceConfig.h"

// One row of a setting table, parameterised on the configuration class; its three functions let a
// test set the row's value, check that an object carries it, and compare the setting between two
// objects, without the test knowing the setting's type.
template <class Config>
struct ConfigField {
  // Shown in test failures: the getter as written, or for a retry stage the getter with its stage
  // number.
  std::string name;
  std::function<void(Config&)> setTestValue;
  // True when the object's setting equals this row's test value, as after a store and reload of a
  // configured object.
  std::function<bool(const Config&)> hasTestValue;
  // Compares only this row's setting between two objects, such as a copy and its source.
  std::function<bool(const Config&, const Config&)> same;
};

// A row from a getter, a setter and the test value.
template <class Config, class Getter, class Setter, class Value>
ConfigField<Config> Field(const char* name, Getter get, Setter set, Value value) {
  // Each lambda captures the member pointers and the value by copy, so the row stays usable after
  // the caller's temporaries are gone; the value must be accepted by the setter and comparable
  // with == to what the getter returns.
  return {name, [=](Config& c) { (c.*set)(value); }, [=](const Config& c) { return (c.*get)() == value; },
          [=](const Config& a, const Config& b) { return (a.*get)() == (b.*get)(); }};
}

// A row for a switch: the test value is the opposite of the default.
template <class Config, class Getter, class Setter>
ConfigField<Config> Switch(const char* name, Getter get, Setter set) {
  // The default is read from a freshly default-constructed Config, so the test value follows any
  // change of default: a switch on by default gets false, one off by default gets true.
  return Field<Config>(name, get, set, !(Config().*get)());
}

inline const std::wstring& AwkwardText() {
  // Holds the ';' field separator, a backslash, double quotes, a space, non-ASCII letters
  // including a character beyond the basic plane, a line break, a tab and format markers, so any
  // escaping, splitting or character-encoding step on the store path is exercised.
  static const std::wstring text = L"x;y\\z \"q\" \u00e9\u4e2d\U0001F600\nsecond line\t%s %1";
  // A function-local static, built once on first use, so every row shares one instance and no
  // static initialisation order is involved.
  return text;
}

// #getter stringises the getter for the row's name, so a failure names the setting as it is called
// in code, for example "getSMTPPort".
#define RECEIVE_FIELD(getter, setter, value) \
  Field<ReceiveServiceConfig>(#getter, &ReceiveServiceConfig::getter, &ReceiveServiceConfig::setter, value)
#define RECEIVE_SWITCH(getter, setter) \
  Switch<ReceiveServiceConfig>(#getter, &ReceiveServiceConfig::getter, &ReceiveServiceConfig::setter)

// Built anew on each call, so a test may keep and change its own rows.
inline std::vector<ConfigField<ReceiveServiceConfig>> ReceiveFields() {
  using R = ReceiveServiceConfig;
  const std::wstring& awkward = AwkwardText();
  // One object filled with a value containing the awkward text and one with an empty value, so
  // both a filled and an empty entry are stored and compared.
  EmailAuthenticationObjects authObjects;
  authObjects.setObject(L"SPF", L"mode=strict;" + awkward);
  authObjects.setObject(L"SenderID", L"");
  // Numeric test values run from 2601 upward and are all distinct, so a value read back under
  // another key shows as a mismatch; list rows mix IPv4 prefix, IPv6 range and mask forms, empty
  // texts, an empty sub-list and the awkward text in every position.
  return {
      RECEIVE_FIELD(getRecievedPath, setRecievedPath, std::wstring(L"/srv/mail in/\u00fcber/")),
      RECEIVE_FIELD(getThresholdAlertParams, setThresholdAlertParams, ThresholdAlertParams(false, 77001)),
      RECEIVE_FIELD(getSMTPPort, setSMTPPort, 2601u),
      RECEIVE_SWITCH(isSMTPSEnabled, setIsSMTPSEnabled),
      RECEIVE_FIELD(getSMTPSPort, setSMTPSPort, 2602u),
      RECEIVE_SWITCH(useDefaultComputerName, setUseDefaultComputerName),
      RECEIVE_FIELD(getComputerNameToUse, setComputerNameToUse, std::wstring(L"gateway.example.test")),
      RECEIVE_FIELD(getGreetingText, setGreetingText, L"Welcome\r\n" + awkward),
      RECEIVE_FIELD(getMaxActiveConnections, setMaxActiveConnections, 2603u),
      RECEIVE_SWITCH(isMaxRelayConnectionsEnabled, setIsMaxRelayConnectionsEnabled),
      RECEIVE_FIELD(getMaxRelayConnections, setMaxRelayConnections, 2604u),
      RECEIVE_SWITCH(isMaxUnknownConnectionsEnabled, setIsMaxUnknownConnectionsEnabled),
      RECEIVE_FIELD(getMaxUnknownConnections, setMaxUnknownConnections, 2605u),
      RECEIVE_FIELD(getSMTPTimeout, setSMTPTimeout, 2606u),
      RECEIVE_SWITCH(isMaxFileSizeLimited, setIsMaxFileSizeLimited),
      RECEIVE_FIELD(getMaxMessageSize, setMaxMessageSize, 2607u),
      RECEIVE_SWITCH(isMaxLimitPerConnectionEnabled, setIsMaxLimitPerConnectionEnabled),
      RECEIVE_FIELD(getMaxDataPerConnection, setMaxDataPerConnection, 4294967295u),  // all 32 bits
      RECEIVE_SWITCH(isMaxMessagesPerConnectionEnabled, setIsMaxMessagesPerConnectionEnabled),
      RECEIVE_FIELD(getMaxMessagesPerConnection, setMaxMessagesPerConnection, 2608u),
      RECEIVE_SWITCH(isAuthEnabled, setIsAuthEnabled),
      RECEIVE_SWITCH(isAuthLoginEnabled, setIsAuthLoginEnabled),
      RECEIVE_SWITCH(isAuthPlainEnabled, setIsAuthPlainEnabled),
      RECEIVE_SWITCH(isAuthCRAMMD5Enabled, setIsAuthCRAMMD5Enabled),
      RECEIVE_SWITCH(isPipeliningEnabled, setIsPipeliningEnabled),
      RECEIVE_SWITCH(isChunkingEnabled, setIsChunkingEnabled),
      RECEIVE_SWITCH(isTLSEnabled, setIsTLSEnabled),
      RECEIVE_SWITCH(isSpoofedPDFromAddressDenied, setIsSpoofedPDFromAddressDenied),
      RECEIVE_SWITCH(isBangRoutingDisabled, setIsBangRoutingDisabled),
      RECEIVE_SWITCH(isQuotedRoutingDisabled, setIsQuotedRoutingDisabled),
      RECEIVE_SWITCH(isSourceRoutingDisabled, setIsSourceRoutingDisabled),
      RECEIVE_SWITCH(isPercentHackDisabled, setIsPercentHackDisabled),
      RECEIVE_FIELD(getProtectedDomains, setProtectedDomains,
                    (std::vector<ProtectedDomain>{{L"example.test", L"postmaster@example.test"},
                                                  {awkward, L""}})),
      RECEIVE_FIELD(getMailRelays, setMailRelays,
                    (std::vector<MailRelay>{
                        MailRelay(IPAddressRange(L"192.168.10.0/24"), awkward, MailRelay::INBOUND, true, false),
                        MailRelay(IPAddressRange(L"2001:db8::1-2001:db8::9"), L"v6", MailRelay::OUTLYING, false, true),
                        MailRelay(IPAddressRange(L"10.0.0.0/255.0.0.0"), L"", MailRelay::OPEN_RELAY, false, false)})),
      RECEIVE_SWITCH(denyConnectionsFromOtherIPs, setDenyConnectionsFromOtherIPs),
      RECEIVE_FIELD(getTLSDomains, setTLSDomains,
                    (std::vector<TLSDomain>{{L"bank.example", awkward, true}, {L"partner.example", L"", false}})),
      RECEIVE_FIELD(getBlackListedDomains, setBlackListedDomains,
                    (std::vector<BlackListedDomain>{{L".spam.example", awkward}, {L"10.20", L""}})),
      RECEIVE_FIELD(getBlackListExclusions, setBlackListExclusions,
                    (std::vector<BlackListExclusion>{{L"boss@spam.example", BlackListExclusion::SENDER},
                                                     {awkward, BlackListExclusion::BOTH}})),
      RECEIVE_FIELD(getAuthenticatedUsers, setAuthenticatedUsers,
                    (std::vector<AuthenticatedUser>{{L"dialup", awkward}, {awkward, L"secret1"}})),
      RECEIVE_SWITCH(isClientNameLookupEnabled, setIsClientNameLookupEnabled),
      RECEIVE_FIELD(getDNSAction, setDNSAction, R::DNS_LOG_BOTH),
      RECEIVE_FIELD(getDNSExclusionList, setDNSExclusionList, (DomainList{L"10.0.0.1", awkward, L""})),
      RECEIVE_SWITCH(isDNSBlackListingEnabled, setIsDNSBlackListingEnabled),
      RECEIVE_SWITCH(isOnlyLogIfBlackListedEnabled, setIsOnlyLogIfBlackListedEnabled),
      RECEIVE_SWITCH(isAmbrelReputationEnabled, setIsAmbrelReputationEnabled),
      RECEIVE_FIELD(getRBLServerList, setRBLServerList, (DomainList{L"zen.example", L"bl.example"})),
      RECEIVE_FIELD(getRBLExclusionList, setRBLExclusionList, (DomainList{awkward})),
      RECEIVE_FIELD(getMRVURL, setMRVURL, std::wstring(R::DEFAULT_REPUTATION_SERVER)),
      RECEIVE_FIELD(getMRVAccountKey, setMRVAccountKey, std::wstring(L"key-0042")),
      RECEIVE_SWITCH(isDHADetectionEnabled, setIsDHADetectionEnabled),
      RECEIVE_SWITCH(isDHADomainSubstitutionEnabled, setIsDHADomainSubstitutionEnabled),
      RECEIVE_FIELD(getDHAAction, setDHAAction, R::DHA_LOG_ONLY),
      RECEIVE_FIELD(getMaxInvalidAddrsPerConForDHA, setMaxInvalidAddrsPerConForDHA, 2609u),
      RECEIVE_FIELD(getMaxInvalidAddrsPerIPForDHA, setMaxInvalidAddrsPerIPForDHA, 2610u),
      RECEIVE_FIELD(getDHAHoursToBlock, setDHAHoursToBlock, 2611u),
      RECEIVE_FIELD(getDHAExclusionList, setDHAExclusionList, (DomainList{L"unsubscribe@example.test"})),
      RECEIVE_FIELD(getDHADomainSubstitutions, setDHADomainSubstitutions,
                    (std::vector<DomainSubstitution>{{L"example.test", DomainList{L"example.net", L"example.org"}},
                                                     {L"other.test", DomainList{}}})),
      RECEIVE_SWITCH(isDOSDetectionEnabled, setIsDOSDetectionEnabled),
      RECEIVE_FIELD(getDOSAction, setDOSAction, R::DOS_LOG_ONLY),
      RECEIVE_FIELD(getMaxIncompleteSessions, setMaxIncompleteSessions, 2612u),
      RECEIVE_FIELD(getDOSBlockHours, setDOSBlockHours, 2613u),
      RECEIVE_FIELD(getDOSExcludeList, setDOSExcludeList, (DomainList{L"192.0.2.1", L"192.0.2.2"})),
      RECEIVE_FIELD(getEmailAuthenticationObjects, setEmailAuthenticationObjects, authObjects),
  };
}

// The send counterparts of the receive macros, naming rows the same way.
#define SEND_FIELD(getter, setter, value) \
  Field<SendServiceConfig>(#getter, &SendServiceConfig::getter, &SendServiceConfig::setter, value)
#define SEND_SWITCH(getter, setter) \
  Switch<SendServiceConfig>(#getter, &SendServiceConfig::getter, &SendServiceConfig::setter)

// Retry parameters are indexed by stage, so the getter takes an argument and cannot go through
// Field's member-pointer call; this row binds the stage into each lambda instead.
inline ConfigField<SendServiceConfig> RetryStage(int stage, const SendRetryParameters& value) {
  // The name carries the stage, for example "getSendRetryParameters(2)", so a failure shows which
  // stage differs.
  return {"getSendRetryParameters(" + std::to_string(stage) + ")",
          [=](SendServiceConfig& c) { c.setSendRetryParameters(stage, value); },
          [=](const SendServiceConfig& c) { return c.getSendRetryParameters(stage) == value; },
          [=](const SendServiceConfig& a, const SendServiceConfig& b) {
            return a.getSendRetryParameters(stage) == b.getSendRetryParameters(stage);
          }};
}

// A route with every option moved off its plain state, so each route field must survive a store
// and reload.
inline MailRoute TestRoute(const std::wstring& domain, const std::wstring& host, unsigned int port) {
  MailRoute route(domain, host, port, 9);
  // The SMTPS port is one above the SMTP port, for example 2701 gives 2702, so the two ports of
  // one route are never equal.
  route.setSMTPSPort(port + 1);
  route.setIsTLSEnabled(true);
  route.setTLSOption(MailRoute::TLS_ALWAYS);
  route.setUserName(L"relay-user");
  // The password is the awkward text, so credentials go through the same separator and encoding
  // checks as the other texts.
  route.setPassword(AwkwardText());
  route.setIgnoreSubDomains(true);
  return route;
}

inline std::vector<ConfigField<SendServiceConfig>> SendFields() {
  const std::wstring& awkward = AwkwardText();
  // Three smart-host groups: one with two routes, one named by the awkward text, and one with no
  // routes, so an empty group is covered too.
  SendServiceConfig::SmartHostRoutes smartHosts;
  // Each route's domain repeats its group's name, matching how the routes are keyed.
  smartHosts[L"Relay Pool"] = {TestRoute(L"Relay Pool", L"r1.example", 2701),
                               TestRoute(L"Relay Pool", L"r2.example", 2702)};
  smartHosts[awkward] = {TestRoute(awkward, L"r3.example", 2703)};
  smartHosts[L"empty"] = {};
  // Numbers run from 2801 upward and are distinct from the receive table's; each of the retry
  // stages 0 to 3 has its own row, and the domain routes include the default-route domain next to
  // an ordinary one and one named by the awkward text.
  return {
      SEND_FIELD(getProcessedPath, setProcessedPath, std::wstring(L"/srv/mail/out/")),
      SEND_FIELD(getThresholdAlertParams, setThresholdAlertParams, ThresholdAlertParams(false, 88001)),
      SEND_SWITCH(isCustomDomainNameEnabled, setIsCustomDomainNameEnabled),
      SEND_FIELD(getCustomDomainName, setCustomDomainName, awkward),
      SEND_SWITCH(isPipeliningEnabled, setIsPipeliningEnabled),
      SEND_SWITCH(isChunkingEnabled, setIsChunkingEnabled),
      SEND_FIELD(getMaxOutConnects, setMaxOutConnects, 2801u),
      SEND_FIELD(getMaxConnectsPerIP, setMaxConnectsPerIP, 2802u),
      SEND_FIELD(getTimeout, setTimeout, 2803u),
      SEND_SWITCH(isMaxMessagesPerConnectEnabled, setIsMaxMessagesPerConnectEnabled),
      SEND_FIELD(getMaxMessagesPerConnect, setMaxMessagesPerConnect, 2804u),
      SEND_SWITCH(isMXLookupEnabled, setIsMXLookupEnabled),
      SEND_SWITCH(isDirectConnectEnabled, setIsDirectConnectEnabled),
      SEND_SWITCH(isMXCachingEnabled, setIsMXCachingEnabled),
      SEND_FIELD(getMXCacheTime, setMXCacheTime, 2805u),
      SEND_SWITCH(isNEDCachingEnabled, setIsNEDCachingEnabled),
      SEND_FIELD(getNEDCacheTime, setNEDCacheTime, 2806u),
      SEND_SWITCH(isSSLEnabledForMX, setIsSSLEnabledForMX),
      SEND_FIELD(getTLSDomains, setTLSDomains, (std::vector<TLSDomain>{{L"mx.example", awkward, false}})),
      SEND_SWITCH(isDeletionOfDeadMessagesEnabled, setIsDeletionOfDeadMessagesEnabled),
      SEND_FIELD(getMaxRetries, setMaxRetries, 2807u),
      RetryStage(0, SendRetryParameters(2, true, 2808, 2809)),
      RetryStage(1, SendRetryParameters(5, false, 2810, 2811)),
      RetryStage(2, SendRetryParameters(7, true, 2812, 2813)),
      RetryStage(3, SendRetryParameters(9, true, 2814, 2815)),
      SEND_FIELD(getDomainRoutes, setDomainRoutes,
                 (std::vector<MailRoute>{TestRoute(MailRoute::DEFAULT_ROUTE_DOMAIN, L"smart.example", 2816),
                                         TestRoute(L"example.test", L"mx.example.test", 2817),
                                         TestRoute(awkward, awkward, 2818)})),
      SEND_FIELD(getSmartHostRoutes, setSmartHostRoutes, smartHosts),
      SEND_FIELD(getAdminEmail, setAdminEmail, std::wstring(L"admin@example.test")),
  };
}
