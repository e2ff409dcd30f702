// The message guard: routing tricks, sender and recipient rules for every kind of peer, protected domains
// and sub-domains, blacklists with exclusions, size limits at and one byte over, and TLS per domain.
#include "receivepolicy/MessageGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "receivepolicy/ConnectionGuard.h"
#include "receivepolicy/EmailAddress.h"
#include "receivepolicy/InboundGateException.h"
#include "generated/InboundGate_messages.h"
#include "receivepolicy/tests/PolicyTestSupport.h"
#include "tests/harness/ScopedLocale.h"
#include "tests/harness/UnityId.h"

namespace {
namespace AM_UNITY_ID {  // this file's own names: the module's test files are compiled together

using namespace policytest;
using namespace inboundgate;
using MG = MessageGuard;

// The order of these values indexes the ips table in connect, so a new peer kind needs its address
// at the same position there.
enum class Peer {
  Unknown,
  Loopback,
  Authenticated,
  Outbound,
  Inbound,
  Both,
  OpenRelay,
  ManagedOpenRelay,
  RelayedInbound,
  RelayedOutbound
};

// Used in SCOPED_TRACE so a failing case shows which peer it ran as.
const char* nameOf(Peer peer) {
  switch (peer) {
    case Peer::Unknown:
      return "unknown";
    case Peer::Loopback:
      return "loopback";
    case Peer::Authenticated:
      return "authenticated";
    case Peer::Outbound:
      return "trusted outbound relay";
    case Peer::Inbound:
      return "trusted inbound relay";
    case Peer::Both:
      return "trusted two-way relay";
    case Peer::OpenRelay:
      return "open relay";
    case Peer::ManagedOpenRelay:
      return "open relay under connection management";
    case Peer::RelayedInbound:
      return "untrusted inbound relay";
    case Peer::RelayedOutbound:
      return "untrusted outbound relay";
  }
  return "?";
}

// Every test starts with example.com and example.org protected and six /24 relay ranges, one per
// relay kind; the ranges whose last argument is false are the ones nameOf calls untrusted.
class MessageGuardTest : public PolicyTest {
 protected:
  void SetUp() override {
    PolicyTest::SetUp();
    config.setProtectedDomains(
        {ProtectedDomain(L"example.com", L"admin@example.com"), ProtectedDomain(L"example.org", L"admin@example.org")});
    config.setMailRelays(
        {relay(L"10.0.0.0/24", MailRelay::OUTBOUND, true), relay(L"10.0.1.0/24", MailRelay::INBOUND, true),
         relay(L"10.0.2.0/24", MailRelay::INBOUND_OUTBOUND, true), relay(L"10.0.3.0/24", MailRelay::OPEN_RELAY, true),
         relay(L"10.0.4.0/24", MailRelay::INBOUND, false), relay(L"10.0.5.0/24", MailRelay::OUTBOUND, false)});
  }

  // A connection from `peer` and a message guard linked to it.
  MG& connect(Peer peer) {
    static const wchar_t* const ips[] = {L"8.8.4.4",  L"127.0.0.1", L"8.8.4.4",  L"10.0.0.9", L"10.0.1.9",
                                         L"10.0.2.9", L"10.0.3.9",  L"10.0.3.9", L"10.0.4.9", L"10.0.5.9"};
    // Set on every call, off as well as on, so a managed case does not leave the switch on for the
    // cases after it.
    setSMTPSwitch(L"OpenRelayForceConnectionMgmt", peer == Peer::ManagedOpenRelay);
    // Each call builds a fresh connection and message guard, so loop cases share only config,
    // which each case may change before connecting.
    connection = std::make_unique<ConnectionGuard>(config, nullptr);
    connection->setResolver(&resolver);
    connection->setPeerIPAndName(ips[static_cast<int>(peer)], 25);
    if (peer == Peer::Authenticated) connection->setSessionAuthenticated();
    message = std::make_unique<MG>(config);
    message->setConnectionGuard(connection.get());
    // Discards records written while connecting, so a case's log checks see only what its own
    // calls produced.
    logged();
    return *message;
  }

  ReceiveServiceConfig config;
  TableResolver resolver;
  // The fixture owns both guards; the message guard is given connection.get(), so the connection
  // must stay alive while the message guard is used.
  std::unique_ptr<ConnectionGuard> connection;
  std::unique_ptr<MG> message;
};

// ---- routing ----

struct RoutingCase {
  // switchesOn turns all four routing switches on or off together; record is the expected log id,
  // unused when state is MSG_ACCEPTED.
  const wchar_t* address;
  bool switchesOn;
  Peer peer;
  MG::MsgBlockState state;
  DWORD record;
};

TEST_F(MessageGuardTest, RefusesRoutingTricks) {
  // a!b%c carries both a bang and a percent and is reported as bang routing; loopback, trusted
  // inbound and authenticated peers are exempt, while an untrusted inbound relay is not.
  const RoutingCase cases[] = {
      {L"<host!user@example.com>", true, Peer::Unknown, MG::MSG_BANG_ROUTING, MSG_DENIED_BANG_ROUTING},
      {L"<user%other@example.com>", true, Peer::Unknown, MG::MSG_PERCENT_HACK, MSG_DENIED_PERCENT_HACK},
      {L"<\"user@other\"@example.com>", true, Peer::Unknown, MG::MSG_QUOTED_ROUTING, MSG_DENIED_QUOTED_ROUTING},
      {L"<@hop.example.net:user@example.com>", true, Peer::Unknown, MG::MSG_SOURCE_ROUTING, MSG_DENIED_SOURCE_ROUTING},
      {L"<a!b%c@example.com>", true, Peer::Unknown, MG::MSG_BANG_ROUTING, MSG_DENIED_BANG_ROUTING},
      {L"<a!b%c@example.com>", true, Peer::RelayedInbound, MG::MSG_BANG_ROUTING, MSG_DENIED_BANG_ROUTING},
      {L"<host!user@example.com>", false, Peer::Unknown, MG::MSG_ACCEPTED, 0},
      {L"<@hop.example.net:user@example.com>", false, Peer::Unknown, MG::MSG_ACCEPTED, 0},
      {L"<host!user@example.com>", true, Peer::Loopback, MG::MSG_ACCEPTED, 0},
      {L"<user%other@example.com>", true, Peer::Inbound, MG::MSG_ACCEPTED, 0},
      {L"<user%other@example.com>", true, Peer::Authenticated, MG::MSG_ACCEPTED, 0},
  };
  for (const RoutingCase& c : cases) {
    SCOPED_TRACE(testing::Message() << nameOf(c.peer) << " " << c.address);
    config.setIsBangRoutingDisabled(c.switchesOn);
    config.setIsPercentHackDisabled(c.switchesOn);
    config.setIsQuotedRoutingDisabled(c.switchesOn);
    config.setIsSourceRoutingDisabled(c.switchesOn);
    const EmailAddress address(c.address);
    // Each address must parse as valid, or the case would test the parser instead of the routing
    // rules.
    ASSERT_TRUE(address.isValid());

    MG& guard = connect(c.peer);
    guard.setFromAddress(address);
    const MG::MsgBlockState senderState = guard.getBlockState();
    const std::vector<LogRecord> senderLog = logged();
    // The same address is offered as recipient after being sender, so both checks are held to one
    // expected state.
    const MG::MsgBlockState recipientState = guard.checkRecipientAddress(address);
    const std::vector<LogRecord> recipientLog = logged();

    if (c.state == MG::MSG_ACCEPTED) {
      // Comparing with < leans on the enum order of MsgBlockState: accepted cases need only show
      // that neither verdict reached the routing denials.
      EXPECT_LT(senderState, MG::MSG_BANG_ROUTING);
      EXPECT_LT(recipientState, MG::MSG_BANG_ROUTING);
      continue;
    }
    EXPECT_EQ(senderState, c.state);
    EXPECT_EQ(recipientState, c.state);
    EXPECT_EQ(guard.getBlockState(), c.state) << "a recipient's verdict leaves the block state alone";
    for (const std::vector<LogRecord>* log : {&senderLog, &recipientLog}) {
      ASSERT_EQ(log->size(), 1u);
      EXPECT_EQ((*log)[0].id, c.record);
      // The address already holds its angle brackets, so the log wraps them in a second pair, as
      // the next test spells out.
      EXPECT_NE((*log)[0].text.find(L"- <" + std::wstring(c.address) + L">"), std::wstring::npos) << (*log)[0].text;
    }
  }
}

TEST_F(MessageGuardTest, RoutingLogTexts) {
  MG& guard = connect(Peer::Unknown);
  guard.setFromAddress(EmailAddress(L"<host!user@example.com>"));
  const std::vector<LogRecord> records = logged();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].text, L"Denied UUCP bang routing - <<host!user@example.com>>");
}

// ---- senders ----

struct SenderCase {
  // spoofDenied sets IsSpoofedPDFromAddressDenied for the case.
  Peer peer;
  const wchar_t* sender;
  bool spoofDenied;
  MG::MsgBlockState state;
  DWORD record;
};

TEST_F(MessageGuardTest, SenderRulesForEveryPeer) {
  // A sub-domain of a protected domain counts as protected; an authenticated peer must use a
  // protected sender even with spoof denial off; a trusted outbound relay needs a protected sender
  // except the null sender <>; an inbound relay refuses a protected sender only while spoof denial
  // is on; a managed open relay is held to the spoof rule a plain open relay skips.
  const SenderCase cases[] = {
      {Peer::Unknown, L"<s@outside.net>", true, MG::MSG_ACCEPTED, 0},
      {Peer::Unknown, L"<s@example.com>", true, MG::MSG_SPOOFED_SENDER, MSG_MAIL_FROM_SPOOFED},
      {Peer::Unknown, L"<s@sales.example.com>", true, MG::MSG_SPOOFED_SENDER, MSG_MAIL_FROM_SPOOFED},
      {Peer::Unknown, L"<s@example.com>", false, MG::MSG_ACCEPTED, 0},
      {Peer::Loopback, L"<s@example.com>", true, MG::MSG_ACCEPTED, 0},
      {Peer::Loopback, L"<s@outside.net>", true, MG::MSG_ACCEPTED, 0},
      {Peer::Authenticated, L"<s@outside.net>", false, MG::MSG_SPOOFED_SENDER, MSG_MAIL_FROM_SPOOFED},
      {Peer::Authenticated, L"<s@example.com>", true, MG::MSG_ACCEPTED, 0},
      {Peer::Outbound, L"<s@outside.net>", false, MG::MSG_RELAY_DENIED, MSG_SENDER_MUST_BE_PROTECTED},
      {Peer::Outbound, L"<>", false, MG::MSG_ACCEPTED, 0},
      {Peer::Outbound, L"<s@example.com>", true, MG::MSG_ACCEPTED, 0},
      {Peer::Inbound, L"<s@outside.net>", true, MG::MSG_ACCEPTED, 0},
      {Peer::Inbound, L"<s@example.com>", true, MG::MSG_PROTECTED_SENDER_INBOUND, MSG_SENDER_CANNOT_BE_PROTECTED},
      {Peer::Inbound, L"<s@example.com>", false, MG::MSG_ACCEPTED, 0},
      {Peer::Both, L"<s@outside.net>", true, MG::MSG_ACCEPTED, 0},
      {Peer::Both, L"<s@example.com>", true, MG::MSG_ACCEPTED, 0},
      {Peer::OpenRelay, L"<s@outside.net>", true, MG::MSG_ACCEPTED, 0},
      {Peer::OpenRelay, L"<s@example.com>", true, MG::MSG_ACCEPTED, 0},
      {Peer::ManagedOpenRelay, L"<s@example.com>", true, MG::MSG_SPOOFED_SENDER, MSG_MAIL_FROM_SPOOFED},
      {Peer::RelayedInbound, L"<s@outside.net>", true, MG::MSG_ACCEPTED, 0},
      {Peer::RelayedInbound, L"<s@example.com>", true, MG::MSG_PROTECTED_SENDER_INBOUND, MSG_SENDER_CANNOT_BE_PROTECTED},
      {Peer::RelayedOutbound, L"<s@outside.net>", true, MG::MSG_RELAY_DENIED, MSG_SENDER_MUST_BE_PROTECTED},
  };
  for (const SenderCase& c : cases) {
    SCOPED_TRACE(testing::Message() << nameOf(c.peer) << " " << c.sender << (c.spoofDenied ? " spoof denied" : ""));
    config.setIsSpoofedPDFromAddressDenied(c.spoofDenied);
    MG& guard = connect(c.peer);
    guard.setFromAddress(EmailAddress(c.sender));
    EXPECT_EQ(guard.getBlockState(), c.state);
    const std::vector<DWORD> ids = loggedIds();
    // Exactly one record with the expected id, or none, so a check that logs twice fails.
    EXPECT_EQ(ids, c.record == 0 ? std::vector<DWORD>{} : std::vector<DWORD>{c.record});
  }
}

TEST_F(MessageGuardTest, RemembersTheSendersProtectedDomain) {
  MG& guard = connect(Peer::Loopback);
  // The host differs in case from the configured domain and is two labels deeper, yet it matches,
  // and getProtectedDomainFrom reports the configured name rather than the host.
  guard.setFromAddress(EmailAddress(L"<s@mail.Sales.EXAMPLE.org>"));
  EXPECT_TRUE(guard.isFromProtectedDomain());
  EXPECT_EQ(guard.getProtectedDomainFrom(), L"example.org");
  // The stripped address drops the brackets but keeps the original letter case.
  EXPECT_EQ(guard.getFromAddress().getStrippedAddress(), L"s@mail.Sales.EXAMPLE.org");
  EXPECT_TRUE(guard.isOutbound()) << "a protected sender starts out outbound";

  // A later setFromAddress recomputes these values; notexample.org ends in example.org but not at
  // a dot, so it does not match.
  guard.setFromAddress(EmailAddress(L"<s@notexample.org>"));
  EXPECT_FALSE(guard.isFromProtectedDomain()) << "a name ending in the domain is no sub-domain";
  EXPECT_EQ(guard.getProtectedDomainFrom(), L"");
  EXPECT_FALSE(guard.isOutbound());
}

// ---- recipients ----

struct RecipientCase {
  Peer peer;
  const wchar_t* sender;
  const wchar_t* recipient;
  MG::MsgBlockState state;
  DWORD record;
  // In every case below this is true exactly when the sender is protected.
  bool outboundAfter;
};

TEST_F(MessageGuardTest, RecipientRulesForEveryPeer) {
  // The null sender to an outside address, like a protected sender from an unknown peer, gets
  // MSG_RECIPIENT_MUST_BE_PROTECTED rather than the plain relay denial; the null recipient <> is
  // refused without a log record; trusted and untrusted outbound relays both refuse protected
  // recipients.
  const RecipientCase cases[] = {
      {Peer::Unknown, L"<s@outside.net>", L"<r@example.com>", MG::MSG_ACCEPTED, 0, false},
      {Peer::Unknown, L"<s@outside.net>", L"<r@deep.sales.example.com>", MG::MSG_ACCEPTED, 0, false},
      {Peer::Unknown, L"<s@outside.net>", L"<r@other.net>", MG::MSG_RELAY_DENIED, MSG_RELAY_DENIED_NOT_TRUSTED, false},
      {Peer::Unknown, L"<>", L"<r@other.net>", MG::MSG_RECIPIENT_MUST_BE_PROTECTED, MSG_RECIPIENT_MUST_BE_TO_PROTECTED,
       false},
      {Peer::Unknown, L"<s@example.com>", L"<r@other.net>", MG::MSG_RECIPIENT_MUST_BE_PROTECTED,
       MSG_RECIPIENT_MUST_BE_TO_PROTECTED, true},
      {Peer::Unknown, L"<s@outside.net>", L"<>", MG::MSG_NULL_RECIPIENT, 0, false},
      {Peer::Loopback, L"<s@outside.net>", L"<r@other.net>", MG::MSG_ACCEPTED, 0, false},
      {Peer::Loopback, L"<s@outside.net>", L"<>", MG::MSG_NULL_RECIPIENT, 0, false},
      {Peer::Authenticated, L"<s@example.com>", L"<r@other.net>", MG::MSG_ACCEPTED, 0, true},
      {Peer::Outbound, L"<s@example.com>", L"<r@other.net>", MG::MSG_ACCEPTED, 0, true},
      {Peer::Outbound, L"<s@example.com>", L"<r@example.org>", MG::MSG_RECIPIENT_MUST_NOT_BE_PROTECTED,
       MSG_RECIPIENT_MUST_NOT_BE_TO_PROTECTED, true},
      {Peer::Inbound, L"<s@outside.net>", L"<r@example.com>", MG::MSG_ACCEPTED, 0, false},
      {Peer::Inbound, L"<s@example.com>", L"<r@other.net>", MG::MSG_RECIPIENT_MUST_BE_PROTECTED,
       MSG_RECIPIENT_MUST_BE_TO_PROTECTED, true},
      {Peer::Inbound, L"<s@outside.net>", L"<r@other.net>", MG::MSG_RELAY_DENIED, MSG_RELAY_DENIED_NOT_TRUSTED, false},
      {Peer::Both, L"<s@example.com>", L"<r@example.org>", MG::MSG_ACCEPTED, 0, true},
      {Peer::Both, L"<s@example.com>", L"<r@other.net>", MG::MSG_ACCEPTED, 0, true},
      {Peer::OpenRelay, L"<s@outside.net>", L"<r@other.net>", MG::MSG_ACCEPTED, 0, false},
      {Peer::RelayedInbound, L"<s@outside.net>", L"<r@other.net>", MG::MSG_RELAY_DENIED, MSG_RELAY_DENIED_NOT_TRUSTED, false},
      {Peer::RelayedOutbound, L"<s@example.com>", L"<r@example.com>", MG::MSG_RECIPIENT_MUST_NOT_BE_PROTECTED,
       MSG_RECIPIENT_MUST_NOT_BE_TO_PROTECTED, true},
  };
  for (const RecipientCase& c : cases) {
    SCOPED_TRACE(testing::Message() << nameOf(c.peer) << " " << c.sender << " -> " << c.recipient);
    MG& guard = connect(c.peer);
    guard.setFromAddress(EmailAddress(c.sender));
    // Drops the sender's records so only the recipient check is counted.
    logged();
    const MG::MsgBlockState before = guard.getBlockState();
    EXPECT_EQ(guard.checkRecipientAddress(EmailAddress(c.recipient)), c.state);
    // checkRecipientAddress reports a verdict per recipient and leaves the message's block state
    // as the sender set it.
    EXPECT_EQ(guard.getBlockState(), before);
    EXPECT_EQ(guard.isOutbound(), c.outboundAfter);
    const std::vector<DWORD> ids = loggedIds();
    EXPECT_EQ(ids, c.record == 0 ? std::vector<DWORD>{} : std::vector<DWORD>{c.record});
  }
}

TEST_F(MessageGuardTest, RecipientFlagsAndRelayText) {
  MG& guard = connect(Peer::Unknown);
  guard.setFromAddress(EmailAddress(L"<s@outside.net>"));
  EXPECT_EQ(guard.checkRecipientAddress(EmailAddress(L"<r@shop.example.org>")), MG::MSG_ACCEPTED);
  // isToProtectedDomain follows the most recent recipient: shop.example.org sets it and the
  // refused other.net clears it.
  EXPECT_TRUE(guard.isToProtectedDomain());
  logged();
  EXPECT_EQ(guard.checkRecipientAddress(EmailAddress(L"<r@other.net>")), MG::MSG_RELAY_DENIED);
  EXPECT_FALSE(guard.isToProtectedDomain());
  const std::vector<LogRecord> records = logged();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].text,
            L"Denied Relay from <s@outside.net> from host 8.8.4.4 to <r@other.net> (Neither Sender or recipient in "
            L"any trusted domain)");
}

// ---- blacklists ----

class BlacklistTest : public MessageGuardTest {
 protected:
  void SetUp() override {
    MessageGuardTest::SetUp();
    config.setProtectedDomains({ProtectedDomain(L"example.com", L""), ProtectedDomain(L"blocked.test", L"")});
    config.setBlackListedDomains({BlackListedDomain(L".spam.test", L""), BlackListedDomain(L"bad@mail.test", L""),
                                  BlackListedDomain(L"blocked.test", L""), BlackListedDomain(L"", L"")});
    // Each exclusion applies only in its role: SENDER lifts the block for ok@ as sender, RECIPIENT
    // for fine@ as recipient, BOTH for both@ either way.
    config.setBlackListExclusions({BlackListExclusion(L"ok@blocked.test", BlackListExclusion::SENDER),
                                   BlackListExclusion(L"fine@blocked.test", BlackListExclusion::RECIPIENT),
                                   BlackListExclusion(L"both@blocked.test", BlackListExclusion::BOTH)});
  }
};

TEST_F(BlacklistTest, Senders) {
  // Whole-address entries match in any letter case, a sub-domain of blocked.test stays blocked,
  // loopback is still checked, and a plain open relay skips the sender list while a managed one
  // does not.
  struct Case {
    Peer peer;
    const wchar_t* sender;
    bool blocked;
  } cases[] = {
      {Peer::Unknown, L"<x@spam.test>", true},
      {Peer::Unknown, L"<x@a.b.spam.test>", true},
      {Peer::Unknown, L"<x@notspam.test>", false},
      {Peer::Unknown, L"<bad@mail.test>", true},
      {Peer::Unknown, L"<BAD@Mail.Test>", true},
      {Peer::Unknown, L"<good@mail.test>", false},
      {Peer::Unknown, L"<ok@blocked.test>", false},
      {Peer::Unknown, L"<fine@blocked.test>", true},
      {Peer::Unknown, L"<both@blocked.test>", false},
      {Peer::Unknown, L"<x@sub.blocked.test>", true},
      {Peer::Unknown, L"<>", false},
      {Peer::Loopback, L"<x@spam.test>", true},
      {Peer::OpenRelay, L"<x@spam.test>", false},
      {Peer::ManagedOpenRelay, L"<x@spam.test>", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << nameOf(c.peer) << " " << c.sender);
    MG& guard = connect(c.peer);
    guard.setFromAddress(EmailAddress(c.sender));
    EXPECT_EQ(guard.getBlockState(), c.blocked ? MG::MSG_BLACKLISTED : MG::MSG_ACCEPTED);
    const std::vector<LogRecord> records = logged();
    ASSERT_EQ(records.size(), c.blocked ? 1u : 0u);
    if (c.blocked) {
      EXPECT_EQ(records[0].id, MSG_SENDER_DENIED);
      // The text carries the sender with its brackets and three spaces before IP.
      EXPECT_EQ(records[0].text, L"Deny Email from: " + std::wstring(c.sender) + L"   IP: " + connection->getPeerIP() +
                                     L" (Deny connection list)");
    }
  }
}

TEST_F(BlacklistTest, Recipients) {
  struct Case {
    Peer peer;
    const wchar_t* recipient;
    MG::MsgBlockState state;
  } cases[] = {
      {Peer::Unknown, L"<x@blocked.test>", MG::MSG_BLACKLISTED},
      {Peer::Unknown, L"<x@sub.blocked.test>", MG::MSG_BLACKLISTED},
      {Peer::Unknown, L"<fine@blocked.test>", MG::MSG_ACCEPTED},
      {Peer::Unknown, L"<both@blocked.test>", MG::MSG_ACCEPTED},
      {Peer::Unknown, L"<ok@blocked.test>", MG::MSG_BLACKLISTED},  // excluded as a sender only
      {Peer::Unknown, L"<x@example.com>", MG::MSG_ACCEPTED},
      {Peer::ManagedOpenRelay, L"<x@spam.test>", MG::MSG_BLACKLISTED},
      {Peer::ManagedOpenRelay, L"<fine@blocked.test>", MG::MSG_ACCEPTED},
      {Peer::Loopback, L"<x@spam.test>", MG::MSG_ACCEPTED},
      {Peer::Authenticated, L"<x@spam.test>", MG::MSG_ACCEPTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << nameOf(c.peer) << " " << c.recipient);
    MG& guard = connect(c.peer);
    guard.setFromAddress(EmailAddress(L"<s@outside.net>"));
    logged();
    EXPECT_EQ(guard.checkRecipientAddress(EmailAddress(c.recipient)), c.state);
    const std::vector<LogRecord> records = logged();
    ASSERT_EQ(records.size(), c.state == MG::MSG_BLACKLISTED ? 1u : 0u);
    if (c.state == MG::MSG_BLACKLISTED) {
      EXPECT_EQ(records[0].id, MSG_RELAY_DENIED_RECIPIENT_LIST);
      // c.recipient already holds its brackets, so it is appended as is.
      EXPECT_EQ(records[0].text, L"Denied Relay from <s@outside.net> from host " + connection->getPeerIP() + L" to " +
                                     c.recipient + L" (Recipient in disallow relay list)");
    }
  }
}

// ---- sizes ----

class SizeTest : public MessageGuardTest {
 protected:
  // As the cases below use it, a megabyte is 1,024,000 bytes: a 10 MB limit is 10,240,000.
  static constexpr uint64_t kMB = MG::kBytesPerMegabyte;
  void limits(unsigned messageMB, unsigned connectionMB) {
    // A zero turns the limit off through its own switch, and the size is written either way.
    config.setIsMaxFileSizeLimited(messageMB != 0);
    config.setMaxMessageSize(messageMB);
    config.setIsMaxLimitPerConnectionEnabled(connectionMB != 0);
    config.setMaxDataPerConnection(connectionMB);
  }
  // Feeds `bytes` in blocks of at most 32768, as the data state does.
  static void receive(MG& guard, uint64_t bytes) {
    // 10 * kMB goes through as 312 full blocks and one of 16,384 bytes, so the limit is checked
    // across many calls, not one.
    for (uint64_t left = bytes; left > 0;) {
      const uint64_t block = std::min<uint64_t>(left, 32768);
      guard.incrementReceivedData(block);
      left -= block;
    }
  }
};

TEST_F(SizeTest, AnnouncedSizes) {
  // 10,240,000 is exactly 10 MB and passes; 4,294,967,396 is 2^32 + 100, which a 32-bit size would
  // read as 100; with 15,000,000 already sent, 5,480,000 brings the connection to exactly
  // 20,480,000; a SIZE over the connection limit by itself gives _ALONE, and when the message
  // limit also breaks, as with 10/20, MSG_TOO_BIG wins.
  struct Case {
    unsigned messageMB, connectionMB;
    uint64_t earlierData;
    const wchar_t* parameters;
    MG::MsgBlockState state;
    DWORD record;
  } cases[] = {
      {10, 0, 0, L" SIZE=10240000", MG::MSG_ACCEPTED, 0},
      {10, 0, 0, L" SIZE=10240001", MG::MSG_TOO_BIG, MSG_ABSOLUTE_SIZE_EXCEEDED},
      {10, 0, 0, L" SIZE=4294967396", MG::MSG_TOO_BIG, MSG_ABSOLUTE_SIZE_EXCEEDED},  // 4 GB + 100 must not wrap
      {0, 0, 0, L" SIZE=4294967396", MG::MSG_ACCEPTED, 0},
      {10, 0, 0, L"", MG::MSG_ACCEPTED, 0},
      {0, 20, 15000000, L" SIZE=5480000", MG::MSG_ACCEPTED, 0},
      {0, 20, 15000000, L" SIZE=5480001", MG::MSG_CONNECTION_DATA_EXCEEDED, MSG_CONNECTION_SIZE_EXCEEDED},
      {0, 20, 0, L" SIZE=20480001", MG::MSG_CONNECTION_DATA_EXCEEDED_ALONE, MSG_CONNECTION_SIZE_EXCEEDED},
      {30, 20, 0, L" SIZE=20480001", MG::MSG_CONNECTION_DATA_EXCEEDED_ALONE, MSG_CONNECTION_SIZE_EXCEEDED},
      {10, 20, 0, L" SIZE=20480001", MG::MSG_TOO_BIG, MSG_ABSOLUTE_SIZE_EXCEEDED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.messageMB << "/" << c.connectionMB << " after " << c.earlierData << ":"
                                    << c.parameters);
    limits(c.messageMB, c.connectionMB);
    // Loopback is used, so the size limits hold even for it.
    MG& guard = connect(Peer::Loopback);
    // Stands for data sent earlier on the same connection before this MAIL.
    connection->incrementDataTransferred(static_cast<int64_t>(c.earlierData));
    guard.setFromAddress(EmailAddress(std::wstring(L"<s@example.com>") + c.parameters));
    EXPECT_EQ(guard.getBlockState(), c.state);
    EXPECT_EQ(loggedIds(), c.record == 0 ? std::vector<DWORD>{} : std::vector<DWORD>{c.record});
  }
}

TEST_F(SizeTest, ReceivedDataAtTheLimitAndOneByteOver) {
  limits(10, 0);
  MG& guard = connect(Peer::Unknown);
  guard.setFromAddress(EmailAddress(L"<s@outside.net>"));
  receive(guard, 10 * kMB);
  EXPECT_EQ(guard.getBlockState(), MG::MSG_ACCEPTED);
  // Received bytes count toward both the message and the connection totals.
  EXPECT_EQ(guard.getMessageBytes(), 10 * kMB);
  EXPECT_EQ(connection->getDataTransferred(), static_cast<int64_t>(10 * kMB));
  EXPECT_TRUE(logged().empty());
  // One byte past 10,240,000 trips the message limit and logs once.
  guard.incrementReceivedData(1);
  EXPECT_EQ(guard.getBlockState(), MG::MSG_TOO_BIG);
  const std::vector<LogRecord> records = logged();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].text,
            L"RECEIVE: Rejected connection exceeding absolute file size limit from <s@outside.net> from host 8.8.4.4");
}

TEST_F(SizeTest, EachMessageIsMeasuredFromItsOwnStart) {
  limits(10, 0);
  MG& guard = connect(Peer::Loopback);
  guard.setFromAddress(EmailAddress(L"<s@example.com>"));
  receive(guard, 9 * kMB);
  // A second MAIL restarts the message count at zero while the connection keeps all 11 MB; no
  // connection limit is set.
  guard.setFromAddress(EmailAddress(L"<s@example.com>"));
  receive(guard, 2 * kMB);
  EXPECT_EQ(guard.getBlockState(), MG::MSG_ACCEPTED) << "nine and two megabytes are two messages";
  EXPECT_EQ(guard.getMessageBytes(), 2 * kMB);
  EXPECT_EQ(connection->getDataTransferred(), static_cast<int64_t>(11 * kMB));
}

TEST_F(SizeTest, ConnectionDataCountsEachBlockOnce) {
  limits(0, 1);
  MG& guard = connect(Peer::Loopback);
  guard.setFromAddress(EmailAddress(L"<s@example.com>"));
  for (int i = 0; i < 4; ++i) guard.incrementReceivedData(250000);
  EXPECT_EQ(guard.getBlockState(), MG::MSG_ACCEPTED) << "1,000,000 bytes are under 1,024,000";

  guard.setFromAddress(EmailAddress(L"<s@example.com>"));
  // The new message's 24,000 brings the connection to exactly 1,024,000; at 1,024,001 the
  // connection overflows while this message holds only 24,001 bytes, hence
  // MSG_CONNECTION_DATA_EXCEEDED rather than _ALONE.
  guard.incrementReceivedData(24000);
  EXPECT_EQ(guard.getBlockState(), MG::MSG_ACCEPTED) << "exactly at the connection's limit";
  logged();
  guard.incrementReceivedData(1);
  EXPECT_EQ(guard.getBlockState(), MG::MSG_CONNECTION_DATA_EXCEEDED);
  const std::vector<LogRecord> records = logged();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].id, MSG_CONNECTION_SIZE_EXCEEDED);
  EXPECT_EQ(records[0].text,
            L"RECEIVE: Rejected connection exceeding maximum data size limit per connection from <s@example.com> "
            L"from host 127.0.0.1");

  guard.setFromAddress(EmailAddress(L"<s@example.com>"));
  EXPECT_EQ(guard.getBlockState(), MG::MSG_ACCEPTED) << "a new MAIL starts a new verdict";
  // 1,024,001 bytes in one message exceed the 1 MB connection limit on their own.
  guard.incrementReceivedData(1024001);
  EXPECT_EQ(guard.getBlockState(), MG::MSG_CONNECTION_DATA_EXCEEDED_ALONE);
}

TEST_F(SizeTest, ChunkSizes) {
  limits(10, 20);
  MG& guard = connect(Peer::Loopback);
  guard.setFromAddress(EmailAddress(L"<s@example.com>"));
  // updateFileSize checks a size against the same limits, passing at exactly 10 MB and failing one
  // byte over.
  guard.updateFileSize(10 * kMB);
  EXPECT_EQ(guard.getBlockState(), MG::MSG_ACCEPTED);
  guard.updateFileSize(10 * kMB + 1);
  EXPECT_EQ(guard.getBlockState(), MG::MSG_TOO_BIG);

  // Limits changed on the shared config apply to later checks on the same guard.
  limits(0, 20);
  guard.setFromAddress(EmailAddress(L"<s@example.com>"));
  receive(guard, 15 * kMB);
  guard.setFromAddress(EmailAddress(L"<s@example.com>"));
  // 15,360,000 already received plus 5,120,000 is exactly 20,480,000.
  guard.updateFileSize(5 * kMB);
  EXPECT_EQ(guard.getBlockState(), MG::MSG_ACCEPTED);
  guard.updateFileSize(5 * kMB + 1);
  EXPECT_EQ(guard.getBlockState(), MG::MSG_CONNECTION_DATA_EXCEEDED);
  guard.updateFileSize(5000000000ULL);
  EXPECT_EQ(guard.getBlockState(), MG::MSG_CONNECTION_DATA_EXCEEDED_ALONE) << "5 GB must not wrap to a small size";
}

// ---- TLS per domain ----

TEST_F(MessageGuardTest, TLSRequiredPerSenderDomain) {
  // secure.test needs TLS for itself and any sub-domain in any letter case; the null sender,
  // loopback and an untrusted inbound relay are not asked for it.
  config.setTLSDomains({TLSDomain(L"secure.test", L"", true)});
  struct Case {
    Peer peer;
    const wchar_t* sender;
    bool required;
  } cases[] = {
      {Peer::Unknown, L"<a@secure.test>", true},
      {Peer::Unknown, L"<a@mx.SECURE.test>", true},
      {Peer::Unknown, L"<a@SECURE.TEST>", true},
      {Peer::Unknown, L"<a@insecure.test>", false},
      {Peer::Unknown, L"<>", false},
      {Peer::Loopback, L"<a@secure.test>", false},
      {Peer::RelayedInbound, L"<a@secure.test>", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << nameOf(c.peer) << " " << c.sender);
    MG& guard = connect(c.peer);
    guard.setFromAddress(EmailAddress(c.sender));
    EXPECT_EQ(guard.isTLSRequiredForDomain(), c.required);
  }
  MG& guard = connect(Peer::Unknown);
  guard.setFromAddress(EmailAddress(L"<a@secure.test>"));
  // The flag stays set on the same guard after a sender outside secure.test.
  guard.setFromAddress(EmailAddress(L"<a@other.test>"));
  EXPECT_TRUE(guard.isTLSRequiredForDomain()) << "once required, the session keeps it";
}

// ---- letter case beyond ASCII ----

// Every domain rule folds case the same way, whatever the locale of the host: a domain in capitals is the
// domain itself and its sub-domains lie inside it, in "C" as under UTF-8.
TEST_F(MessageGuardTest, DomainRulesFoldCaseAlikeInEveryLocale) {
  // These domains hold letters outside ASCII, so folding their case must not depend on the locale;
  // MUNCHEN without the umlaut is a different name and does not match.
  config.setProtectedDomains({ProtectedDomain(L"m\u00fcnchen.example", L"")});
  config.setTLSDomains({TLSDomain(L"\u00e9cole.test", L"", true)});
  config.setBlackListedDomains({BlackListedDomain(L"\u00f6l.test", L"")});
  // The exclusion also matches when the address is written in capitals, as the last case shows.
  config.setBlackListExclusions({BlackListExclusion(L"j\u00fcrgen@\u00f6l.test", BlackListExclusion::SENDER)});
  struct Case {
    const wchar_t* sender;
    bool isProtected, tls;
    MG::MsgBlockState state;
  } cases[] = {
      {L"<a@m\u00fcnchen.example>", true, false, MG::MSG_ACCEPTED},
      {L"<a@M\u00dcNCHEN.EXAMPLE>", true, false, MG::MSG_ACCEPTED},
      {L"<a@mail.M\u00dcNCHEN.EXAMPLE>", true, false, MG::MSG_ACCEPTED},
      {L"<a@MUNCHEN.EXAMPLE>", false, false, MG::MSG_ACCEPTED},
      {L"<a@\u00c9COLE.TEST>", false, true, MG::MSG_ACCEPTED},
      {L"<a@mx.\u00c9cole.test>", false, true, MG::MSG_ACCEPTED},
      {L"<a@\u00d6L.TEST>", false, false, MG::MSG_BLACKLISTED},
      {L"<a@mx.\u00d6l.test>", false, false, MG::MSG_BLACKLISTED},
      {L"<J\u00dcRGEN@\u00d6L.TEST>", false, false, MG::MSG_ACCEPTED},
  };
  for (const char* locale : {"C", "C.UTF-8"}) {
    // ScopedLocale sets LC_ALL for the loop body; if a locale cannot be set, the test stops rather
    // than pass without checking it.
    harness::ScopedLocale scoped(LC_ALL, locale);
    ASSERT_TRUE(scoped.Set()) << locale;
    for (const Case& c : cases) {
      // testing::Message takes narrow text, so the wide sender goes through ToUtf8.
      SCOPED_TRACE(testing::Message() << locale << " " << amwin::ToUtf8(c.sender));
      MG& guard = connect(Peer::Unknown);
      guard.setFromAddress(EmailAddress(c.sender));
      EXPECT_EQ(guard.isFromProtectedDomain(), c.isProtected);
      EXPECT_EQ(guard.isTLSRequiredForDomain(), c.tls);
      EXPECT_EQ(guard.getBlockState(), c.state);
    }
  }
}

TEST_F(MessageGuardTest, NeedsALinkedConnectionGuard) {
  // A guard never given a connection guard throws InboundGateException from each of these calls.
  MG guard(config);
  EXPECT_THROW(guard.setFromAddress(EmailAddress(L"<a@b.com>")), InboundGateException);
  EXPECT_THROW(guard.checkRecipientAddress(EmailAddress(L"<a@b.com>")), InboundGateException);
  EXPECT_THROW(guard.incrementReceivedData(1), InboundGateException);

  MG& linked = connect(Peer::Unknown);
  // The address lacks angle brackets and throws even with a connection linked.
  EXPECT_THROW(linked.setFromAddress(EmailAddress(L"a@b.com")), InboundGateException) << "an invalid address";
}

}  // namespace AM_UNITY_ID
}  // namespace
