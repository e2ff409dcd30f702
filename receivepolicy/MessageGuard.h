// The receive policy for one message's envelope: the MAIL FROM address (routing tricks, protected-domain
// and relay rules, spoofing, sender blacklist, announced size), each RCPT TO address (routing tricks, null
// recipient, relay rules, recipient blacklist with exclusions), the size limits while data arrives, and
// whether the sender's domain requires TLS. Linked to its connection's ConnectionGuard; used by one
// thread at a time.
#pragma once

#include <cstdint>
#include <string>

#include "receivepolicy/EmailAddress.h"

class ConnectionGuard;
class ReceiveServiceConfig;

class MessageGuard {
 public:
  enum MsgBlockState {
    MSG_ACCEPTED = 0,
    MSG_RELAY_DENIED = 1,
    MSG_TOO_BIG = 2,                         // over the absolute message size limit
    MSG_CONNECTION_DATA_EXCEEDED = 3,        // data-per-connection limit exceeded
    MSG_CONNECTION_DATA_EXCEEDED_ALONE = 4,  // ... by this message alone
    MSG_SPOOFED_SENDER = 5,
    MSG_PROTECTED_SENDER_INBOUND = 6,  // protected-domain sender through a trusted inbound source
    MSG_RECIPIENT_MUST_BE_PROTECTED = 7,
    MSG_RECIPIENT_MUST_NOT_BE_PROTECTED = 8,
    MSG_NULL_RECIPIENT = 9,
    MSG_BANG_ROUTING = 10,
    MSG_PERCENT_HACK = 11,
    MSG_QUOTED_ROUTING = 12,
    MSG_SOURCE_ROUTING = 13,
    MSG_BLACKLISTED = 14,
  };
  // Limits are configured in megabytes of this many bytes.
  static constexpr uint64_t kBytesPerMegabyte = 1024000;

  // The configuration is not owned and must outlive the guard.
  explicit MessageGuard(const ReceiveServiceConfig& config);
  MessageGuard(const MessageGuard&) = default;
  MessageGuard& operator=(const MessageGuard&) = default;

  // Not owned. Every check below needs it linked, and its peer set.
  void setConnectionGuard(ConnectionGuard* guard) { m_connectionGuard = guard; }

  // A new transaction: the sender rules into the block state. The message's byte count starts at 0.
  // The address must be valid (the routing tests throw InboundGateException otherwise).
  void setFromAddress(const EmailAddress& address);
  // The recipient rules; MSG_ACCEPTED accepts. Does not change the block state.
  MsgBlockState checkRecipientAddress(const EmailAddress& recipient);
  // A block of the message's data: the size check, then the bytes count for the message and connection.
  void incrementReceivedData(uint64_t bytes);
  // The size check for an announced size (a BDAT chunk).
  void updateFileSize(uint64_t size);

  // The state of the sender and size checks.
  MsgBlockState getBlockState() const { return m_blockState; }
  const EmailAddress& getFromAddress() const { return m_fromAddress; }
  const std::wstring& getProtectedDomainFrom() const { return m_protectedDomainFrom; }
  bool isFromProtectedDomain() const { return m_fromProtectedDomain; }
  bool isToProtectedDomain() const { return m_toProtectedDomain; }
  bool isOutbound() const { return m_outbound; }
  bool isTLSRequiredForDomain() const { return m_tlsRequiredForDomain; }
  uint64_t getMessageBytes() const { return m_messageBytes; }

 private:
  bool isProtectedDomain(const EmailAddress& address, std::wstring& domain) const;
  MsgBlockState updateBlockStateBasedOnSourceRouting(const EmailAddress& address) const;
  void updateBlockStateBasedOnRelayAndFromAddr();
  bool isBlackListed(const EmailAddress& address) const;
  bool isExcluded(const EmailAddress& address, int type) const;
  void updateTLSRequiredForDomain();
  // messageBytes: the message's size as far as known; connectionBytes: all data of the connection
  // including it.
  void updateBlockStateBasedonSizeLimits(uint64_t messageBytes, uint64_t connectionBytes);
  // The linked connection guard; throws InboundGateException when none is linked.
  ConnectionGuard& connectionGuard() const;

  const ReceiveServiceConfig* m_config;
  ConnectionGuard* m_connectionGuard = nullptr;
  MsgBlockState m_blockState = MSG_ACCEPTED;
  EmailAddress m_fromAddress{std::wstring()};
  bool m_fromProtectedDomain = false;
  std::wstring m_protectedDomainFrom;
  bool m_toProtectedDomain = false;
  uint64_t m_messageBytes = 0;
  bool m_outbound = false;
  bool m_tlsRequiredForDomain = false;
};
