// The receive policy's view of one SMTP connection: who the peer is (IP, reverse-DNS name, matching mail
// relay, HELO name), how far it is trusted, whether and why it must be refused, and whether a finding is
// only logged or blocks. It counts the connection's invalid recipients, messages and bytes and feeds the
// process-wide per-IP records that detect DoS and directory-harvest (DHA) attacks.
//
// One guard belongs to one connection and is used by one thread at a time; the per-IP records and
// connection counts it shares with other guards lock themselves. Not copyable: it owns its clock and one
// count in the per-IP connection counts, which it gives back when destroyed.
#pragma once

#include <concepts>
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "platform/win/Utf8.h"
#include "receivepolicy/Clock.h"
#include "receivepolicy/DNSBlackListCheckerInterface.h"
#include "receivepolicy/IPTrustState.h"

class CRLPData;
class MailRelay;
class ReceiveServiceConfig;

namespace amdns {
class DNSResolverInterface;
}

class ConnectionGuard {
 public:
  enum ConnectionClassification {
    UNKNOWN_PEER = 1,
    TRUSTED_PEER = 2,
    TRUE_SOURCE_RELAY = 3,  // a relay whose messages are judged on their true source
  };
  enum BlockState {
    BLOCK_NONE = 0,
    BLOCK_DOS = 1,
    BLOCK_DHA = 2,
    BLOCK_DNS_BLACKLIST = 3,
    BLOCK_REPUTATION = 4,
    BLOCK_NOT_TRUSTED_IP = 5,  // connections from other IPs are denied
    BLOCK_NO_PTR = 6,
    BLOCK_PTR_MISMATCH = 7,  // the PTR name differs from the HELO name
    BLOCK_CONNECTION_COUNT = 8,
    BLOCK_MESSAGE_COUNT = 9,
    BLOCK_BLACKLISTED_IP = 10,
  };
  enum ActionRequired { ACTION_NONE = 0, ACTION_LOG_ONLY = 1, ACTION_BLOCK = 2 };

  // Neither is owned; both must outlive the guard. `checker` may be null (no DNS blacklist checks).
  ConnectionGuard(const ReceiveServiceConfig& config, DNSBlackListCheckerInterface* checker);
  ~ConnectionGuard();
  ConnectionGuard(const ConnectionGuard&) = delete;
  ConnectionGuard& operator=(const ConnectionGuard&) = delete;

  // The connection-time checks. The peer address comes as the accept side reports it (amInetAddr) or as
  // its text. An address that is no dotted IPv4 address is kept as given and judged as an unknown
  // peer. Throws InboundGateException ("Peer IP and name already set") when called twice.
  template <class InetAddr>
  requires requires(const InetAddr& addr) {
    { addr.get_host_addr() } -> std::convertible_to<std::string>;
  }
  void setPeerIPAndName(const InetAddr& addr, unsigned port) {
    setPeerIPAndName(amwin::FromUtf8(addr.get_host_addr()), port);
  }
  void setPeerIPAndName(const std::wstring& peerIP, unsigned port);

  // Stores the name; runs the DNS-name check when no block state is set yet.
  void setHelloName(const std::wstring& name);

  // The following five throw InboundGateException ("Peer IP and name not set") before setPeerIPAndName.
  BlockState getBlockState();
  ConnectionClassification getConnectionClassification() const;
  // Marks the session authenticated, which makes the peer trusted.
  void setSessionAuthenticated();
  // Forgets an authentication (the session starts over after STARTTLS); the peer is classified anew.
  void clearSessionAuthenticated();
  // Counts invalid recipients; for an unknown peer, feeds DHA detection.
  void addInvalidAddresses(int count);
  // Finds the true source among the Received-line addresses and judges the connection on it.
  void determineTrueSourceIP(const CRLPData* data);

  ActionRequired getActionRequired() const { return m_action; }
  const std::wstring& getPeerIP() const { return m_peerIP; }
  const std::wstring& getPeerName() const { return m_peerName; }
  const std::wstring& getHelloName() const { return m_helloName; }
  // The zone that listed the peer; empty when none did.
  const std::wstring& getBLname() const { return m_listingZone; }
  std::wstring getTrueSourceIP() const { return m_trueSourceIP; }
  unsigned getPeerPort() const { return m_peerPort; }

  bool isPeerTrusted() const { return m_classification == TRUSTED_PEER; }
  bool isLocalhost() const { return m_peerIP == kLoopback; }
  // A relay matched and it is inbound (or both ways).
  bool fromInboundSource() const;
  // A relay matched and it is outbound (or both ways).
  bool fromOutboundSource() const;
  // A relay matched and it is outbound only.
  bool isOutbound() const;
  // The matched relay is an open relay, or the session is authenticated.
  bool relayPermitted() const;
  // A relay matched and it requires TLS.
  bool isTLSRequired() const;
  bool isSessionAuthenticated() const { return m_sessionAuthenticated; }

  void incrementDataTransferred(int64_t bytes) { m_dataTransferred += bytes; }
  int64_t getDataTransferred() const { return m_dataTransferred; }
  void incrementMessagesRecieved();
  int32_t getMessagesReceived() const { return m_messagesReceived; }
  // Counts an incomplete session towards DoS detection.
  void sessionTerminatedEarly();

  // A non-null clock replaces (and deletes) the owned one.
  void setClock(Clock* clock);
  // The resolver for the peer's PTR name; not owned. Without one, the process's resolver (DNS settings
  // from the registry) is used.
  void setResolver(amdns::DNSResolverInterface* resolver) { m_resolver = resolver; }

  // Lifts the expired DoS/DHA blocks and appends their IPs to `out`.
  static void cleanIPs(int64_t now, std::list<std::wstring>& out);
  // Forgets every per-IP trust record and connection count.
  static void blat();

  static constexpr const wchar_t* kLoopback = L"127.0.0.1";

 private:
  void throwIfPeerNotSet() const;
  const MailRelay* findMatchingRelay() const;
  ConnectionClassification classifyConnection() const;
  void resolveName();
  void updateStateBasedOnCounts();
  BlockState getDosDHABlockState(bool log);
  void updateStateBasedOnRBL();
  void updateStateBasedOnBlackList();
  void updateBlockStateOnDNSName();
  void updateDHABlockStatus();
  void getTrueSourceIPFromData(const CRLPData* data);
  bool isBlackListedIP(const std::wstring& ip) const;
  amdns::DNSResolverInterface& resolver() const;

  const ReceiveServiceConfig* m_config;
  std::wstring m_peerName = L"Unknown";
  std::wstring m_peerIP;
  std::wstring m_trueSourceIP;
  std::wstring m_listingZone;
  unsigned m_peerPort = 0;
  std::wstring m_helloName;
  bool m_sessionAuthenticated = false;
  unsigned m_invalidAddressCount = 0;
  // Invalid addresses already added as DHA events to a trust record, so none is counted twice.
  unsigned m_invalidAddressesCounted = 0;
  ConnectionClassification m_classification = UNKNOWN_PEER;
  std::unique_ptr<Clock> m_clock;
  std::shared_ptr<IPTrustState> m_trustState;
  const MailRelay* m_mailRelay = nullptr;
  BlockState m_blockState = BLOCK_NONE;
  ActionRequired m_action = ACTION_NONE;
  DNSBlackListCheckerInterface* m_checker;
  amdns::DNSResolverInterface* m_resolver = nullptr;
  int64_t m_dataTransferred = 0;
  int32_t m_messagesReceived = 0;
  bool m_peerSet = false;
  bool m_connectionCounted = false;
};
