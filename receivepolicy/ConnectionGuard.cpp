// The connection guard; see ConnectionGuard.h.
#include "receivepolicy/ConnectionGuard.h"

#include <arpa/inet.h>

#include <algorithm>

#include "family/amdns/AresResolver.h"
#include "family/qelplatform/Tracer.h"
#include "family/qelregistry/QELRegistry.h"
#include "family/rcvdlineparser/CRLPData.h"
#include "family/sysconfig/ConfigException.h"
#include "family/sysconfig/ReceiveServiceConfig.h"
#include "platform/win/NameChars.h"
#include "receivepolicy/ConnectionCountManager.h"
#include "receivepolicy/IPTrustStateManager.h"
#include "receivepolicy/InboundGateException.h"
#include "receivepolicy/InboundGateLog.h"
#include "generated/InboundGate_messages.h"

using namespace inboundgate;

namespace {

// Turns configured block hours into an offset in clock seconds, for example 24 hours to 86400.
constexpr int64_t kSecondsPerHour = 3600;

bool isDottedIPv4(const std::wstring& ip) {
  in_addr address{};
  // inet_pton with AF_INET returns 1 only for four dotted decimal groups, so IPv6 text or a host
  // name gives false; the wide text is converted to UTF-8 first.
  return inet_pton(AF_INET, amwin::ToUtf8(ip).c_str(), &address) == 1;
}

// An entry equal to the IP, or leading dotted groups of it ("10.1.2" covers 10.1.2.x, not 10.1.23.x).
bool isWithinRange(const std::wstring& entry, const std::wstring& ip) {
  if (entry.empty()) return false;
  if (entry == ip) return true;
  // The size check keeps ip[entry.size()] in range. Requiring '.' after the prefix stops partial
  // groups from matching.
  return entry.size() < ip.size() && ip.compare(0, entry.size(), entry) == 0 && ip[entry.size()] == L'.';
}

}  // namespace

// A default clock is created and owned here. setClock can replace it.
ConnectionGuard::ConnectionGuard(const ReceiveServiceConfig& config, DNSBlackListCheckerInterface* checker)
    : m_config(&config), m_clock(std::make_unique<Clock>()), m_checker(checker) {}

ConnectionGuard::~ConnectionGuard() {
  // Only a guard whose setPeerIPAndName reached addConnection returns a count. A guard destroyed
  // earlier, or one whose setup threw before that point, leaves the counts unchanged.
  if (m_connectionCounted) ConnectionCountManager().removeConnection(m_peerIP);
}

void ConnectionGuard::throwIfPeerNotSet() const {
  if (!m_peerSet) {
    throw InboundGateException(InboundGateException::INBOUNDGATE_ERROR, "UNKNOWN", 0, L"Peer IP and name not set");
  }
}

void ConnectionGuard::setPeerIPAndName(const std::wstring& peerIP, unsigned port) {
  // A second call throws before any member is touched, so the first peer's state and its
  // connection count stay as they were.
  if (m_peerSet) {
    throw InboundGateException(InboundGateException::INBOUNDGATE_ERROR, "UNKNOWN", 0, L"Peer IP and name already set");
  }
  m_peerSet = true;
  m_peerPort = port;
  m_peerIP = peerIP;
  // Taken first so that no later failure can leave a guard marked set without its record.
  m_trustState = IPTrustStateManager().getIPTrustState(m_peerIP);
  // An address that is not dotted IPv4 keeps its own text: taking it for the loopback would trust it.
  const bool dottedIPv4 = isDottedIPv4(peerIP);
  if (!dottedIPv4) Tracer::TraceError(L"Invalid IP - Peer IP is %s", peerIP.c_str());
  // The order matters: classifyConnection reads m_mailRelay, and resolveName falls back to the
  // relay's name, so the relay must be found first.
  m_mailRelay = dottedIPv4 ? findMatchingRelay() : nullptr;
  m_classification = dottedIPv4 ? classifyConnection() : UNKNOWN_PEER;
  resolveName();

  m_trueSourceIP.clear();
  // The connection is counted before the limits are checked, so the totals include it. With a
  // maximum of 10 active connections and 10 already open, the total becomes 11 > 10, and this one
  // is blocked.
  ConnectionCountManager().addConnection(m_peerIP);
  m_connectionCounted = true;
  updateStateBasedOnCounts();

  if (m_mailRelay != nullptr && m_mailRelay->getType() == MailRelay::OPEN_RELAY) {
    logPolicyMessage(MSG_OPEN_RELAY_ALLOWED, m_peerName.c_str(), m_peerIP.c_str());
  }

  // The next two checks run only while no block state is set. Counts, then the not-trusted-IP
  // rule, then DoS/DHA each keep the first reason they find.
  if (m_blockState == BLOCK_NONE && m_config->denyConnectionsFromOtherIPs() && m_classification == UNKNOWN_PEER) {
    m_blockState = BLOCK_NOT_TRUSTED_IP;
    m_action = ACTION_BLOCK;
    logPolicyMessage(MSG_DENY_NOT_TRUSTED_IP, m_peerName.c_str(), m_peerIP.c_str());
  }
  if (m_blockState == BLOCK_NONE && m_trustState->getState() != IPTrustState::NONE) {
    m_blockState = getDosDHABlockState(true);
  }
  // The RBL and blacklist steps test the action, not the block state. A log-only DoS/DHA finding
  // can therefore have its block state replaced by theirs.
  if (m_action != ACTION_BLOCK && !isPeerTrusted()) updateStateBasedOnRBL();
  if (m_action != ACTION_BLOCK) updateStateBasedOnBlackList();
}

const MailRelay* ConnectionGuard::findMatchingRelay() const {
  for (const MailRelay& relay : m_config->getMailRelays()) {
    // The first matching relay decides. An OUTLYING match yields no relay, even if a later entry
    // would also match.
    if (relay.matches(m_peerIP)) return relay.getType() == MailRelay::OUTLYING ? nullptr : &relay;
  }
  return nullptr;
}

ConnectionGuard::ConnectionClassification ConnectionGuard::classifyConnection() const {
  // The loopback is trusted even without a relay entry.
  if (m_peerIP == kLoopback) return TRUSTED_PEER;
  if (m_mailRelay == nullptr) return UNKNOWN_PEER;
  const SMTPRegistry registry = QELRegistry::getSMTPRegistry();
  if (m_mailRelay->isTrusted()) {
    // A trusted open relay is classified as unknown when the registry forces connection
    // management. The unknown-peer connection limits and DNS checks then apply to it.
    const bool forced = m_mailRelay->getType() == MailRelay::OPEN_RELAY && registry.openRelayForceConnectionMgmt();
    return forced ? UNKNOWN_PEER : TRUSTED_PEER;
  }
  // A matched but untrusted relay is judged on the true source of its messages unless the registry
  // disables that.
  return registry.isTrueSourceDisabled() ? UNKNOWN_PEER : TRUE_SOURCE_RELAY;
}

void ConnectionGuard::resolveName() {
  // "Unknown" is the value that updateBlockStateOnDNSName treats as having no PTR record.
  m_peerName = L"Unknown";
  if (m_config->isClientNameLookupEnabled() && !m_config->getDNSExclusionList().isValuePresent(m_peerIP)) {
    if (m_peerIP == kLoopback) {
      Tracer::TraceLocation(L"Peer name is loopback so skipping DNS check");
      m_peerName = L"Local loopback";
      logPolicyMessage(MSG_LOCAL_LOOPBACK, m_peerIP.c_str());
      return;
    }
    std::wstring name;
    // A lookup counts only when it is found, non-empty, and not "<unknown>". Anything else leaves
    // "Unknown" and logs the missing PTR record.
    if (resolver().lookupPTR(m_peerIP, name) == amdns::DnsLookupStatus::Found && !name.empty() &&
        name != L"<unknown>") {
      m_peerName = name;
    } else {
      Tracer::TraceLocation(L"NO DNS Entry for peer %s", m_peerIP.c_str());
      logPolicyMessage(MSG_NO_PTR_RECORD, m_peerIP.c_str());
    }
    return;
  }
  // Reached when lookup is disabled or the IP is excluded. The name then comes from the matched
  // relay, or stays "Unknown".
  if (m_mailRelay != nullptr) {
    m_peerName = m_mailRelay->getName();
    Tracer::TraceLocation(L"ConnectionGuard::resolveName using mail relay %s ip %s port %d", m_peerName.c_str(),
                          m_peerIP.c_str(), static_cast<int>(m_peerPort));
    logPolicyMessage(MSG_RELAY_CONNECTION, m_peerName.c_str(), m_peerIP.c_str(), static_cast<int>(m_peerPort));
  } else {
    Tracer::TraceLocation(L"ConnectionGuard::resolveName unknown address ip %s port %d", m_peerIP.c_str(),
                          static_cast<int>(m_peerPort));
    logPolicyMessage(MSG_UNKNOWN_CONNECTION, m_peerIP.c_str(), static_cast<int>(m_peerPort));
  }
}

void ConnectionGuard::updateStateBasedOnCounts() {
  // Each call on the handle locks separately, so the total and the per-IP count are read at
  // slightly different moments.
  const ConnectionCountManager counts;
  const wchar_t* reason = nullptr;
  // The test is strictly greater, and this connection is already counted. So a per-IP limit of 3
  // allows three connections and blocks the fourth (4 > 3).
  if (counts.getTotalConnections() > m_config->getMaxActiveConnections()) {
    reason = L"Blocking connection because max total connection exceeded";
  } else if (m_config->isMaxRelayConnectionsEnabled() &&
             (m_classification == TRUSTED_PEER || m_classification == TRUE_SOURCE_RELAY) &&
             counts.getConnectionCount(m_peerIP) > m_config->getMaxRelayConnections()) {
    reason = L"Blocking connection because max connections from relay IP exceeded";
  } else if (m_config->isMaxUnknownConnectionsEnabled() && m_classification == UNKNOWN_PEER &&
             counts.getConnectionCount(m_peerIP) > m_config->getMaxUnknownConnections()) {
    reason = L"Blocking connection because max connections from unknown IP exceeded";
  } else {
    return;
  }
  Tracer::TraceLocation(L"%s", reason);
  m_blockState = BLOCK_CONNECTION_COUNT;
  m_action = ACTION_BLOCK;
  logPolicyMessage(MSG_TOO_BUSY);
}

ConnectionGuard::BlockState ConnectionGuard::getDosDHABlockState(bool log) {
  const IPTrustState::State state = m_trustState->getState();
  // Only DOS and DHA block here. Any other state in the record yields BLOCK_NONE.
  if (state != IPTrustState::DOS && state != IPTrustState::DHA) return BLOCK_NONE;
  const bool dos = state == IPTrustState::DOS;
  // If detection is disabled in the configuration, the record is ignored, even though it still
  // holds the state.
  if (dos ? !m_config->isDOSDetectionEnabled() : !m_config->isDHADetectionEnabled()) return BLOCK_NONE;
  const std::wstring& ip = m_trustState->getIP();
  Tracer::TraceLocation(L"IP %s is malicious", ip.c_str());
  // A non-zero configured action blocks and zero only logs. Either way BLOCK_DOS or BLOCK_DHA is
  // returned, so getBlockState reports it even for a log-only action.
  const bool block = dos ? m_config->getDOSAction() != 0 : m_config->getDHAAction() != 0;
  m_action = block ? ACTION_BLOCK : ACTION_LOG_ONLY;
  // getBlockState passes false, so repeated queries do not log the same finding again.
  if (log) logPolicyMessage(block ? MSG_DOS_HARVEST_DENIED : (dos ? MSG_DOS_SUSPECTED : MSG_HARVEST_SUSPECTED), ip.c_str());
  return dos ? BLOCK_DOS : BLOCK_DHA;
}

void ConnectionGuard::updateStateBasedOnRBL() {
  // Once determineTrueSourceIP has found a true source, that address is checked instead of the
  // peer.
  const std::wstring ip = m_trueSourceIP.empty() ? m_peerIP : m_trueSourceIP;
  if (ip.empty() || IPAddressRange::IsReservedAddress(ip)) return;
  if (!m_config->isDNSBlackListingEnabled() && !m_config->isAmbrelReputationEnabled()) return;
  // With no checker given, RBL checks are skipped even when they are enabled in the configuration.
  if (m_checker == nullptr) return;
  const DomainList& exclusions = m_config->getRBLExclusionList();
  if (exclusions.isValuePresent(ip) || exclusions.isEntrySubDomainOf(m_peerName)) return;

  // Cleared first so that getBLname stays empty if the checker reports no zone.
  m_listingZone.clear();
  const DNSBlackListCheckerInterface::RBLBlockState listed = m_checker->getBlockState(ip, m_peerName, m_listingZone);
  if (listed == DNSBlackListCheckerInterface::RBL_NOT_LISTED) return;
  m_blockState = listed == DNSBlackListCheckerInterface::RBL_REPUTATION_LISTED ? BLOCK_REPUTATION : BLOCK_DNS_BLACKLIST;
  // When only logging is configured, the block state is still recorded, but the action is
  // log-only.
  if (m_config->isOnlyLogIfBlackListedEnabled()) {
    Tracer::TraceLocation(L"IP %s was reported as bad by RBL but we are just logging", ip.c_str());
    logPolicyMessage(MSG_BLACKLIST_LOGGED, m_peerName.c_str(), ip.c_str(), m_listingZone.c_str());
    m_action = ACTION_LOG_ONLY;
  } else {
    Tracer::TraceLocation(L"IP %s was reported as bad by RBL", ip.c_str());
    m_action = ACTION_BLOCK;
    logPolicyMessage(MSG_BLACKLIST_REJECTED, m_peerName.c_str(), ip.c_str(), m_listingZone.c_str());
  }
}

void ConnectionGuard::updateStateBasedOnBlackList() {
  std::wstring ip;
  // An unknown peer is checked on its own IP, and a true-source relay on its true source once one
  // is known. Trusted peers and relays without a true source are not checked.
  if (m_classification == UNKNOWN_PEER) {
    ip = m_peerIP;
  } else if (m_classification == TRUE_SOURCE_RELAY && !m_trueSourceIP.empty()) {
    ip = m_trueSourceIP;
  } else {
    return;
  }
  if (!isBlackListedIP(ip)) return;
  Tracer::TraceLocation(L"Blocking connection because IP is black listed");
  m_blockState = BLOCK_BLACKLISTED_IP;
  m_action = ACTION_BLOCK;
}

bool ConnectionGuard::isBlackListedIP(const std::wstring& ip) const {
  const std::vector<BlackListedDomain>& entries = m_config->getBlackListedDomains();
  return std::any_of(entries.begin(), entries.end(),
                     [&](const BlackListedDomain& entry) { return isWithinRange(entry.getDomain(), ip); });
}

void ConnectionGuard::setHelloName(const std::wstring& name) {
  m_helloName = name;
  // Before setPeerIPAndName, or after any block has been found, the name is only stored and is not
  // checked.
  if (m_peerSet && m_blockState == BLOCK_NONE) updateBlockStateOnDNSName();
}

void ConnectionGuard::updateBlockStateOnDNSName() {
  // Trusted peers and IPs on the DNS exclusion list are never judged on their name. With lookup
  // disabled, the name did not come from a PTR record.
  if (!m_config->isClientNameLookupEnabled() || m_classification == TRUSTED_PEER ||
      m_config->getDNSExclusionList().isValuePresent(m_peerIP)) {
    return;
  }
  const ReceiveServiceConfig::DNSAction dnsAction = m_config->getDNSAction();
  // An empty or "Unknown" name means resolveName found no PTR record. The configured DNS action
  // then decides between blocking and logging.
  if (m_peerName.empty() || m_peerName == L"Unknown") {
    const std::wstring detail = L" (" + m_peerIP + L")";
    if (dnsAction == ReceiveServiceConfig::DNS_REJECT_NO_RECORD || dnsAction == ReceiveServiceConfig::DNS_REJECT_BOTH) {
      Tracer::TraceLocation(L"Blocking connection because peer has no DNS entry%s", detail.c_str());
      logPolicyMessage(MSG_DENY_NO_PTR, m_helloName.c_str(), m_peerName.c_str(), m_peerIP.c_str());
      m_action = ACTION_BLOCK;
    } else {
      Tracer::TraceLocation(L"Logging connection because peer has no DNS entry%s", detail.c_str());
      logPolicyMessage(MSG_LOG_NO_PTR, m_peerName.c_str(), m_peerIP.c_str());
      m_action = ACTION_LOG_ONLY;
    }
    m_blockState = BLOCK_NO_PTR;
    return;
  }
  // One case fold for every name the policy compares, whatever the host's locale.
  if (namechars::EqualNoCase(m_helloName, m_peerName)) return;
  // The names differ. Only the mismatch and both-rejects actions block; any other action logs.
  if (dnsAction == ReceiveServiceConfig::DNS_REJECT_MISMATCH || dnsAction == ReceiveServiceConfig::DNS_REJECT_BOTH) {
    Tracer::TraceLocation(L"Blocking connection because reported name %s does not match reverse lookup %s",
                          m_helloName.c_str(), m_peerName.c_str());
    logPolicyMessage(MSG_DENY_PTR_MISMATCH, m_peerName.c_str(), m_peerIP.c_str());
    m_action = ACTION_BLOCK;
  } else {
    Tracer::TraceLocation(L"Logging connection because reported name %s does not match reverse lookup %s",
                          m_helloName.c_str(), m_peerName.c_str());
    logPolicyMessage(MSG_LOG_PTR_MISMATCH, m_peerName.c_str(), m_peerIP.c_str());
    m_action = ACTION_LOG_ONLY;
  }
  m_blockState = BLOCK_PTR_MISMATCH;
}

ConnectionGuard::BlockState ConnectionGuard::getBlockState() {
  throwIfPeerNotSet();
  // The per-IP record is shared and can turn DOS or DHA after setup, through this or another
  // guard's events. Each query rechecks it while no block is set.
  if (m_blockState == BLOCK_NONE && m_trustState->getState() != IPTrustState::NONE) {
    m_blockState = getDosDHABlockState(false);
  }
  return m_blockState;
}

ConnectionGuard::ConnectionClassification ConnectionGuard::getConnectionClassification() const {
  throwIfPeerNotSet();
  return m_classification;
}

void ConnectionGuard::setSessionAuthenticated() {
  throwIfPeerNotSet();
  m_sessionAuthenticated = true;
  // Authentication overrides the relay-based classification until clearSessionAuthenticated.
  m_classification = TRUSTED_PEER;
}

void ConnectionGuard::clearSessionAuthenticated() {
  if (!m_sessionAuthenticated) return;
  m_sessionAuthenticated = false;
  // classifyConnection ignores authentication, so this restores the classification from the
  // loopback check and the matched relay.
  m_classification = classifyConnection();
}

bool ConnectionGuard::fromInboundSource() const {
  return m_mailRelay != nullptr &&
         (m_mailRelay->getType() == MailRelay::INBOUND || m_mailRelay->getType() == MailRelay::INBOUND_OUTBOUND);
}

bool ConnectionGuard::fromOutboundSource() const {
  return m_mailRelay != nullptr &&
         (m_mailRelay->getType() == MailRelay::OUTBOUND || m_mailRelay->getType() == MailRelay::INBOUND_OUTBOUND);
}

bool ConnectionGuard::isOutbound() const {
  return m_mailRelay != nullptr && m_mailRelay->getType() == MailRelay::OUTBOUND;
}

bool ConnectionGuard::relayPermitted() const {
  return (m_mailRelay != nullptr && m_mailRelay->getType() == MailRelay::OPEN_RELAY) || m_sessionAuthenticated;
}

bool ConnectionGuard::isTLSRequired() const { return m_mailRelay != nullptr && m_mailRelay->requireSSL(); }

void ConnectionGuard::addInvalidAddresses(int count) {
  throwIfPeerNotSet();
  // A zero or negative count is ignored, so the unsigned total cannot wrap.
  if (count <= 0) return;
  m_invalidAddressCount += static_cast<unsigned>(count);
  if (m_classification == UNKNOWN_PEER) updateDHABlockStatus();
}

void ConnectionGuard::updateDHABlockStatus() {
  // A record already in any state is left alone: its expiry is not extended and no events are
  // added.
  if (m_classification == TRUSTED_PEER || !m_config->isDHADetectionEnabled() ||
      m_config->getDHAExclusionList().isValuePresent(m_trustState->getIP()) ||
      m_trustState->getState() != IPTrustState::NONE) {
    return;
  }
  m_blockState = BLOCK_NONE;
  const int64_t now = m_clock->getTime();
  const int64_t expiry = now + static_cast<int64_t>(m_config->getDHAHoursToBlock()) * kSecondsPerHour;
  // This is the per-connection rule. With a limit of 5, the fifth invalid address in one
  // connection marks the IP DHA until now plus the configured hours.
  if (m_invalidAddressCount >= m_config->getMaxInvalidAddrsPerConForDHA()) {
    m_trustState->setState(IPTrustState::DHA, expiry);
  }
  // Only the invalid addresses not yet counted become events: the per-IP count is of addresses, not of
  // the times this update ran. More events than the limit would change no verdict.
  const size_t fresh = m_invalidAddressCount - m_invalidAddressesCounted;
  m_invalidAddressesCounted = m_invalidAddressCount;
  const size_t limit = m_config->getMaxInvalidAddrsPerIPForDHA();
  // Example with a per-IP limit of 10: invalid counts of 3 and then 7 add 3 events, then 4. A jump
  // of 25 adds only 10. max(limit, 1) keeps at least one event when the limit is 0.
  const size_t held = m_trustState->addDHAEvents(std::min(fresh, std::max<size_t>(limit, 1)), now);
  // The IP is marked DHA once the count returned by addDHAEvents reaches the per-IP limit.
  if (held >= limit) m_trustState->setState(IPTrustState::DHA, expiry);
}

void ConnectionGuard::incrementMessagesRecieved() {
  ++m_messagesReceived;
  const unsigned limit = m_config->getMaxMessagesPerConnection();
  // The test is >=, so with a limit of 100 the hundredth message sets the block; the caller acts
  // on the action.
  if (m_config->isMaxMessagesPerConnectionEnabled() && static_cast<unsigned>(m_messagesReceived) >= limit) {
    logPolicyMessage(MSG_MAX_MESSAGES_REACHED, m_peerIP.c_str(), std::to_wstring(limit).c_str());
    m_blockState = BLOCK_MESSAGE_COUNT;
    m_action = ACTION_BLOCK;
  }
}

void ConnectionGuard::sessionTerminatedEarly() {
  // m_trustState is null before setPeerIPAndName, so an early end before the peer is known counts
  // nothing. Only unknown, non-excluded IPs in no state collect DoS events.
  if (!m_trustState || !m_config->isDOSDetectionEnabled() || m_classification != UNKNOWN_PEER ||
      m_config->getDOSExcludeList().isValuePresent(m_peerIP) || m_trustState->getState() != IPTrustState::NONE) {
    return;
  }
  const int64_t now = m_clock->getTime();
  // With a maximum of 3, the third incomplete session marks the IP DOS for the configured hours.
  if (m_trustState->addDoSEvent(now) >= m_config->getMaxIncompleteSessions()) {
    m_trustState->setState(IPTrustState::DOS,
                           now + static_cast<int64_t>(m_config->getDOSBlockHours()) * kSecondsPerHour);
  }
}

void ConnectionGuard::determineTrueSourceIP(const CRLPData* data) {
  throwIfPeerNotSet();
  Tracer::TraceLocation(L"ConnectionGuard::determineTrueSourceIP");
  getTrueSourceIPFromData(data);
  // The trust record switches only for a non-empty true source that differs from the peer. Invalid
  // addresses already counted against the previous record stay counted, so only later ones reach
  // the new record.
  if (!m_trueSourceIP.empty() && m_trueSourceIP != m_peerIP) {
    Tracer::TraceLocation(L"Checking trust state of true source IP");
    if (m_trustState->getIP() != m_trueSourceIP) m_trustState = IPTrustStateManager().getIPTrustState(m_trueSourceIP);
    updateDHABlockStatus();
  }
  // DoS/DHA, RBL and blacklist are then judged again on the possibly switched record and the true
  // source. Here RBL is not skipped for trusted peers.
  if (m_blockState == BLOCK_NONE) m_blockState = getDosDHABlockState(true);
  if (m_action != ACTION_BLOCK) updateStateBasedOnRBL();
  if (m_action != ACTION_BLOCK) updateStateBasedOnBlackList();
}

void ConnectionGuard::getTrueSourceIPFromData(const CRLPData* data) {
  m_trueSourceIP.clear();
  if (data == nullptr) return;
  // The first address that is neither reserved nor a configured mail relay becomes the true
  // source, in the order CRLPData returns them.
  for (const std::wstring& ip : data->GetIPAddresses()) {
    if (IPAddressRange::IsReservedAddress(ip)) continue;
    try {
      if (m_config->findMailRelay(ip) != nullptr) continue;
    } catch (const ConfigException& e) {
      // Only an invalid-address error abandons the search, leaving the true source empty. Any
      // other ConfigException propagates to the caller.
      if (e.getError() != ConfigException::INVALID_IP_ADDRESS) throw;
      Tracer::TraceLocation(
          L"ConnectionGuard::getTrueSourceIPFromData Found an invalid IP Address. Abandoning truesource detection");
      return;
    }
    m_trueSourceIP = ip;
    Tracer::TraceLocation(L"Determined true source IP to be %s", ip.c_str());
    return;
  }
}

void ConnectionGuard::setClock(Clock* clock) {
  // A null clock is ignored and the current one kept. A non-null clock is taken into ownership,
  // and the old one is deleted.
  if (clock != nullptr) m_clock.reset(clock);
}

amdns::DNSResolverInterface& ConnectionGuard::resolver() const {
  // An injected resolver is used as it is. The guard never deletes it.
  if (m_resolver != nullptr) return *m_resolver;
  // Process-wide by nature: one DNS configuration for the process, read when first needed. Never
  // destroyed, so lookups during static destruction still work.
  static amdns::AresResolver* const processResolver = new amdns::AresResolver(amdns::DnsServerSettings::FromRegistry());
  return *processResolver;
}

void ConnectionGuard::cleanIPs(int64_t now, std::list<std::wstring>& out) {
  // Static: this works on the process-wide trust records, not on this guard.
  IPTrustStateManager().cleanExpired(now, out);
}

void ConnectionGuard::blat() {
  // Clears both the trust records and the connection counts for the whole process. Live guards
  // still return their count in their destructors, and removeConnection ignores IPs it no longer
  // holds.
  IPTrustStateManager().clear();
  ConnectionCountManager().clear();
}
