// The message guard; see MessageGuard.h.
#include "receivepolicy/MessageGuard.h"

#include <algorithm>

#include "family/sysconfig/DomainList.h"
#include "family/sysconfig/ReceiveServiceConfig.h"
#include "platform/win/NameChars.h"
#include "receivepolicy/ConnectionGuard.h"
#include "receivepolicy/InboundGateException.h"
#include "receivepolicy/InboundGateLog.h"
#include "generated/InboundGate_messages.h"

using namespace inboundgate;

namespace {

// Letter case by Unicode's tables, as the sub-domain test folds it: the host's locale plays no part.
bool equalsNoCase(const std::wstring& a, const std::wstring& b) { return namechars::EqualNoCase(a, b); }

// The domain is the entry or lies below it.
bool isDomainOrSubDomain(const std::wstring& domain, const std::wstring& entry) {
  // An empty domain never matches any entry.
  return !domain.empty() && (equalsNoCase(domain, entry) || DomainList::isSubDomain(domain, entry));
}

}  // namespace

// Only a pointer is kept, so the guard can be copied and assigned.
MessageGuard::MessageGuard(const ReceiveServiceConfig& config) : m_config(&config) {}

ConnectionGuard& MessageGuard::connectionGuard() const {
  // Every policy check comes through here, so a guard used before setConnectionGuard throws.
  if (m_connectionGuard == nullptr) {
    throw InboundGateException(InboundGateException::INBOUNDGATE_ERROR, "UNKNOWN", 0, L"Connection guard not set");
  }
  return *m_connectionGuard;
}

bool MessageGuard::isProtectedDomain(const EmailAddress& address, std::wstring& domain) const {
  // The first entry in configuration order that matches wins, and the entry's own text is written
  // to domain. With no match, domain is left empty.
  for (const ProtectedDomain& entry : m_config->getProtectedDomains()) {
    if (isDomainOrSubDomain(address.getDomainString(), entry.getDomain())) {
      domain = entry.getDomain();
      return true;
    }
  }
  domain.clear();
  return false;
}

MessageGuard::MsgBlockState MessageGuard::updateBlockStateBasedOnSourceRouting(const EmailAddress& address) const {
  // Trusted peers skip every routing test, so none of the address tests runs for them.
  if (connectionGuard().getConnectionClassification() == ConnectionGuard::TRUSTED_PEER) return MSG_ACCEPTED;
  DWORD messageId = 0;
  MsgBlockState state = MSG_ACCEPTED;
  // Each test runs only when its option is on, thanks to &&, and only the first one that hits is
  // reported, in the order bang, percent, quoted, source. An address holding both "!" and "%" with
  // both options on gives MSG_BANG_ROUTING.
  if (m_config->isBangRoutingDisabled() && address.containsBangRouting()) {
    messageId = MSG_DENIED_BANG_ROUTING;
    state = MSG_BANG_ROUTING;
  } else if (m_config->isPercentHackDisabled() && address.containsPercentHack()) {
    messageId = MSG_DENIED_PERCENT_HACK;
    state = MSG_PERCENT_HACK;
  } else if (m_config->isQuotedRoutingDisabled() && address.containsQuotedRouting()) {
    messageId = MSG_DENIED_QUOTED_ROUTING;
    state = MSG_QUOTED_ROUTING;
  } else if (m_config->isSourceRoutingDisabled() && address.containsSourceRouting()) {
    messageId = MSG_DENIED_SOURCE_ROUTING;
    state = MSG_SOURCE_ROUTING;
  } else {
    // No hit writes no log line.
    return MSG_ACCEPTED;
  }
  logPolicyMessage(messageId, address.getAddress().c_str());
  return state;
}

void MessageGuard::setFromAddress(const EmailAddress& address) {
  // A new transaction: the size limits count this message's data afresh.
  m_messageBytes = 0;
  // Stored first, because the sender checks below read m_fromAddress.
  m_fromAddress = address;
  m_fromProtectedDomain = isProtectedDomain(address, m_protectedDomainFrom);
  // This assignment replaces any block state left from the previous transaction.
  m_blockState = updateBlockStateBasedOnSourceRouting(address);
  // The relay, spoofing and blacklist rules run only when routing passed.
  if (m_blockState == MSG_ACCEPTED) updateBlockStateBasedOnRelayAndFromAddr();
  const int64_t announced = address.getMessageSize();
  // The announced SIZE is checked as if the whole message had arrived. SIZE 5000 after 20000 bytes
  // on the connection checks 5000 against the message limit and 25000 against the connection
  // limit. A negative connection count counts as 0.
  if (m_blockState == MSG_ACCEPTED && announced >= 0) {
    const uint64_t size = static_cast<uint64_t>(announced);
    const uint64_t connectionBytes =
        static_cast<uint64_t>(std::max<int64_t>(connectionGuard().getDataTransferred(), 0));
    updateBlockStateBasedonSizeLimits(size, connectionBytes + size);
  }
  // This runs whatever the block state. Nothing here clears the flag, so once set it stays set for
  // every later transaction on this guard.
  updateTLSRequiredForDomain();
}

void MessageGuard::updateTLSRequiredForDomain() {
  // Only unknown peers are checked, and only while the flag is still clear.
  if (m_tlsRequiredForDomain || connectionGuard().getConnectionClassification() != ConnectionGuard::UNKNOWN_PEER) {
    return;
  }
  const std::wstring& domain = m_fromAddress.getDomainString();
  const std::vector<TLSDomain>& entries = m_config->getTLSDomains();
  m_tlsRequiredForDomain = std::any_of(entries.begin(), entries.end(), [&](const TLSDomain& entry) {
    return isDomainOrSubDomain(domain, entry.getDomain());
  });
}

void MessageGuard::updateBlockStateBasedOnRelayAndFromAddr() {
  ConnectionGuard& guard = connectionGuard();
  const ConnectionGuard::ConnectionClassification classification = guard.getConnectionClassification();
  // A protected-domain sender makes the message outbound from the start; checkRecipientAddress can
  // also set this flag.
  m_outbound = m_fromProtectedDomain;
  if (!m_fromProtectedDomain) {
    // Both checks below may hit and both log. The later one overwrites the state, leaving
    // MSG_RELAY_DENIED.
    if (guard.isSessionAuthenticated()) {
      logPolicyMessage(MSG_MAIL_FROM_SPOOFED);
      m_blockState = MSG_SPOOFED_SENDER;
    }
    // A sender outside the protected domains is refused when it comes from a classified peer that
    // is not an inbound source, may not relay and is not localhost. The null sender is exempt.
    if (!guard.fromInboundSource() && classification != ConnectionGuard::UNKNOWN_PEER && !guard.relayPermitted() &&
        !guard.isLocalhost() && !m_fromAddress.isPostMaster()) {
      logPolicyMessage(MSG_SENDER_MUST_BE_PROTECTED);
      m_blockState = MSG_RELAY_DENIED;
    }
  } else if (m_config->isSpoofedPDFromAddressDenied() && !guard.isLocalhost() && !guard.isSessionAuthenticated()) {
    if (classification == ConnectionGuard::UNKNOWN_PEER) {
      logPolicyMessage(MSG_MAIL_FROM_SPOOFED);
      m_blockState = MSG_SPOOFED_SENDER;
    } else if (!guard.fromOutboundSource() && !guard.relayPermitted()) {
      logPolicyMessage(MSG_SENDER_CANNOT_BE_PROTECTED);
      m_blockState = MSG_PROTECTED_SENDER_INBOUND;
    }
  }
  // The blacklist is checked only when nothing blocked earlier. A SENDER or BOTH exclusion lets
  // the sender through, and so does a trusted peer that may relay.
  if (m_blockState == MSG_ACCEPTED && isBlackListed(m_fromAddress) &&
      !isExcluded(m_fromAddress, BlackListExclusion::SENDER) &&
      !(guard.relayPermitted() && classification == ConnectionGuard::TRUSTED_PEER)) {
    logPolicyMessage(MSG_SENDER_DENIED, m_fromAddress.getAddress().c_str(), guard.getPeerIP().c_str());
    m_blockState = MSG_BLACKLISTED;
  }
}

bool MessageGuard::isBlackListed(const EmailAddress& address) const {
  for (const BlackListedDomain& entry : m_config->getBlackListedDomains()) {
    std::wstring domain = entry.getDomain();
    // A leading dot is dropped, so ".a.b" and "a.b" match the same addresses. An entry that is
    // empty, or "." alone, is skipped.
    if (!domain.empty() && domain[0] == L'.') domain.erase(0, 1);
    if (domain.empty()) continue;
    // An entry matches the whole stripped address, ignoring case, or the address's domain or any
    // domain below it. One entry can therefore name either a mailbox or a domain.
    if (equalsNoCase(domain, address.getStrippedAddress()) || isDomainOrSubDomain(address.getDomainString(), domain)) {
      return true;
    }
  }
  return false;
}

bool MessageGuard::isExcluded(const EmailAddress& address, int type) const {
  const std::vector<BlackListExclusion>& entries = m_config->getBlackListExclusions();
  return std::any_of(entries.begin(), entries.end(), [&](const BlackListExclusion& entry) {
    // An exclusion matches only the whole stripped address, never a domain. BOTH applies to
    // senders and recipients alike.
    return (entry.getType() == type || entry.getType() == BlackListExclusion::BOTH) &&
           equalsNoCase(entry.getAddress(), address.getStrippedAddress());
  });
}

MessageGuard::MsgBlockState MessageGuard::checkRecipientAddress(const EmailAddress& recipient) {
  std::wstring domain;
  // Overwritten for each recipient, so the flag describes the last recipient checked. The matched
  // domain text is discarded.
  m_toProtectedDomain = isProtectedDomain(recipient, domain);
  const MsgBlockState routing = updateBlockStateBasedOnSourceRouting(recipient);
  // Routing refusals come before the null-recipient check and the relay rules.
  if (routing != MSG_ACCEPTED) return routing;
  if (recipient.isPostMaster()) return MSG_NULL_RECIPIENT;

  ConnectionGuard& guard = connectionGuard();
  const bool trusted = guard.getConnectionClassification() == ConnectionGuard::TRUSTED_PEER;
  // Trusted peers skip the recipient blacklist.
  const bool allowed = trusted || !isBlackListed(recipient) || isExcluded(recipient, BlackListExclusion::RECIPIENT);
  const std::wstring& peerIP = guard.getPeerIP();
  // The relay rules apply only to non-local sessions that may not relay. Every other session is
  // decided by the blacklist alone.
  if (!guard.isLocalhost() && !guard.relayPermitted()) {
    // The sender and recipient are both outside the protected domains and the sender is not null,
    // so this would be relaying.
    if (!m_toProtectedDomain && !m_fromProtectedDomain && !m_fromAddress.isPostMaster()) {
      logPolicyMessage(MSG_RELAY_DENIED_NOT_TRUSTED, m_fromAddress.getAddress().c_str(), peerIP.c_str(),
                       recipient.getAddress().c_str());
      return MSG_RELAY_DENIED;
    }
    if (!guard.fromOutboundSource() && !m_toProtectedDomain) {
      logPolicyMessage(MSG_RECIPIENT_MUST_BE_TO_PROTECTED);
      return MSG_RECIPIENT_MUST_BE_PROTECTED;
    }
    if (guard.isOutbound() && m_toProtectedDomain) {
      logPolicyMessage(MSG_RECIPIENT_MUST_NOT_BE_TO_PROTECTED);
      return MSG_RECIPIENT_MUST_NOT_BE_PROTECTED;
    }
    if (allowed) {
      // An accepted unprotected recipient makes the message outbound. Nothing in this function
      // sets the flag back.
      if (!m_toProtectedDomain) m_outbound = true;
      return MSG_ACCEPTED;
    }
  } else if (allowed) {
    return MSG_ACCEPTED;
  }
  // Reached only when the recipient is blacklisted and not let through.
  logPolicyMessage(MSG_RELAY_DENIED_RECIPIENT_LIST, m_fromAddress.getAddress().c_str(), peerIP.c_str(),
                   recipient.getAddress().c_str());
  return MSG_BLACKLISTED;
}

void MessageGuard::incrementReceivedData(uint64_t bytes) {
  ConnectionGuard& guard = connectionGuard();
  // The connection's count already holds this message's earlier blocks: they are not added twice.
  const uint64_t connectionBytes = static_cast<uint64_t>(std::max<int64_t>(guard.getDataTransferred(), 0));
  // The check runs with the new block already added: with 3000 message bytes so far, a block of
  // 1000 checks 4000. The bytes are counted even when the check sets a block.
  updateBlockStateBasedonSizeLimits(m_messageBytes + bytes, connectionBytes + bytes);
  m_messageBytes += bytes;
  // The connection guard keeps a signed count.
  guard.incrementDataTransferred(static_cast<int64_t>(bytes));
}

void MessageGuard::updateFileSize(uint64_t size) {
  // Unlike incrementReceivedData, this counts nothing. The size is only checked, adding the
  // connection's data so far.
  const uint64_t connectionBytes = static_cast<uint64_t>(std::max<int64_t>(connectionGuard().getDataTransferred(), 0));
  updateBlockStateBasedonSizeLimits(size, connectionBytes + size);
}

void MessageGuard::updateBlockStateBasedonSizeLimits(uint64_t messageBytes, uint64_t connectionBytes) {
  const std::wstring& peerIP = connectionGuard().getPeerIP();
  // A configured limit of 10 means 10240000 bytes. A size over the limit is refused; a size equal
  // to it passes.
  const uint64_t messageLimit = m_config->getMaxMessageSize() * kBytesPerMegabyte;
  const uint64_t connectionLimit = m_config->getMaxDataPerConnection() * kBytesPerMegabyte;
  // The message limit is checked first, and the connection limit only when that passes. A check
  // that passes never clears an earlier block.
  if (m_config->isMaxFileSizeLimited() && messageBytes > messageLimit) {
    logPolicyMessage(MSG_ABSOLUTE_SIZE_EXCEEDED, m_fromAddress.getAddress().c_str(), peerIP.c_str());
    m_blockState = MSG_TOO_BIG;
  } else if (m_config->isMaxLimitPerConnectionEnabled() && connectionBytes > connectionLimit) {
    logPolicyMessage(MSG_CONNECTION_SIZE_EXCEEDED, m_fromAddress.getAddress().c_str(), peerIP.c_str());
    // The result is ALONE when the message by itself exceeds the connection limit. With a limit of
    // 1, that is 1024000 bytes: a message of 1100000 gives ALONE, while 500000 after 700000
    // earlier gives plain exceeded.
    m_blockState = messageBytes > connectionLimit ? MSG_CONNECTION_DATA_EXCEEDED_ALONE : MSG_CONNECTION_DATA_EXCEEDED;
  }
}
