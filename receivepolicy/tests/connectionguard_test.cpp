// The connection guard: classification for every relay kind, names, DNS-name checks, connection limits,
// DoS and DHA windows, blacklists and reputation, the IP blacklist, the true source of relayed mail, and
// the log records each decision writes.
#include "receivepolicy/ConnectionGuard.h"

#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "family/rcvdlineparser/CRLIPAddressParserFactory.h"
#include "family/rcvdlineparser/CRLPData.h"
#include "family/rcvdlineparser/CReceivedLinesParser.h"
#include "receivepolicy/ConnectionCountManager.h"
#include "receivepolicy/IPTrustStateManager.h"
#include "receivepolicy/InboundGateException.h"
#include "generated/InboundGate_messages.h"
#include "receivepolicy/tests/PolicyTestSupport.h"
#include "tests/harness/ScopedLocale.h"

namespace {

using namespace policytest;
using namespace inboundgate;
using CG = ConnectionGuard;

// Public addresses, never reserved, so the blacklist checks look at them; no traffic goes there.
const std::wstring kOutsider = L"45.33.32.156";
// The IP most cases use. The IP blacklist entry "8.8.4" and the checker tables below refer to it.
const std::wstring kOther = L"8.8.4.4";

// Every test gets a fresh configuration, checker and resolver. Guards read the clock through a
// pointer to `now`, so changing `now` moves time even for guards already open.
class ConnectionGuardTest : public PolicyTest {
 protected:
  // setPeerIPAndName comes last because it makes the name lookup and the checks that use the
  // resolver and clock. The name test counts the PTR lookups it makes.
  std::unique_ptr<CG> open(const std::wstring& ip, unsigned port = 25) {
    auto guard = std::make_unique<CG>(config, &checker);
    guard->setResolver(&resolver);
    guard->setClock(new ManualClock(&now));
    guard->setPeerIPAndName(ip, port);
    return guard;
  }

  ReceiveServiceConfig config;
  TableChecker checker;
  TableResolver resolver;
  // Seconds on the manual clock. The DoS and DHA tests move it to place events inside or outside
  // their windows.
  int64_t now = 1700000000;
};

// ---- classification ----

struct ClassifyCase {
  const char* name;
  std::vector<MailRelay> relays;
  const wchar_t* ip;
  // These two flags are written to the registry switches before each case's guard is opened.
  bool forceOpenRelayManagement;
  bool trueSourceDisabled;
  CG::ConnectionClassification classification;
  // inbound source, outbound source, outbound only, relay permitted, TLS required
  bool inbound, outbound, outboundOnly, relayPermitted, tls;
};

TEST_F(ConnectionGuardTest, ClassifiesEveryRelayKind) {
  const std::wstring net = L"10.0.0.0/8";
  // The five relay kinds. OUTLYING never classifies a peer, and it stops the search at the first
  // relay it matches.
  const auto out = MailRelay::OUTBOUND, in = MailRelay::INBOUND, both = MailRelay::INBOUND_OUTBOUND,
             openRelay = MailRelay::OPEN_RELAY, outlying = MailRelay::OUTLYING;
  const auto unknown = CG::UNKNOWN_PEER, trusted = CG::TRUSTED_PEER, relayed = CG::TRUE_SOURCE_RELAY;
  // clang-format off
  const ClassifyCase cases[] = {
      {"loopback", {}, L"127.0.0.1", 0, 0, trusted, 0, 0, 0, 0, 0},
      {"unknown", {}, L"8.8.4.4", 0, 0, unknown, 0, 0, 0, 0, 0},
      {"outbound", {relay(net, out, true)}, L"10.1.1.1", 0, 0, trusted, 0, 1, 1, 0, 0},
      {"inbound", {relay(net, in, true)}, L"10.1.1.1", 0, 0, trusted, 1, 0, 0, 0, 0},
      {"both", {relay(net, both, true, true)}, L"10.1.1.1", 0, 0, trusted, 1, 1, 0, 0, 1},
      {"open relay", {relay(net, openRelay, true)}, L"10.1.1.1", 0, 0, trusted, 0, 0, 0, 1, 0},
      {"open relay, managed", {relay(net, openRelay, true)}, L"10.1.1.1", 1, 0, unknown, 0, 0, 0, 1, 0},
      {"outlying never matches", {relay(net, outlying, true)}, L"10.1.1.1", 0, 0, unknown, 0, 0, 0, 0, 0},
      {"outlying shadows later relays", {relay(L"10.1.0.0/16", outlying, true), relay(net, in, true)}, L"10.1.1.1",
       0, 0, unknown, 0, 0, 0, 0, 0},
      {"first match wins", {relay(L"10.1.0.0/16", out, true), relay(net, in, false)}, L"10.1.1.1",
       0, 0, trusted, 0, 1, 1, 0, 0},
      {"untrusted relay", {relay(net, in, false)}, L"10.1.1.1", 0, 0, relayed, 1, 0, 0, 0, 0},
      {"untrusted relay, true source off", {relay(net, in, false)}, L"10.1.1.1", 0, 1, unknown, 1, 0, 0, 0, 0},
      {"outside every relay", {relay(net, in, true)}, L"11.1.1.1", 0, 0, unknown, 0, 0, 0, 0, 0},
  };
  // clang-format on
  for (const ClassifyCase& c : cases) {
    SCOPED_TRACE(c.name);
    ConnectionGuard::blat();
    setSMTPSwitch(L"OpenRelayForceConnectionMgmt", c.forceOpenRelayManagement);
    setSMTPSwitch(L"TrueSourceDisabled", c.trueSourceDisabled);
    config.setMailRelays(c.relays);
    // Port 2525 is chosen so that the log text below shows the port was passed through.
    const auto guard = open(c.ip, 2525);
    EXPECT_EQ(guard->getConnectionClassification(), c.classification);
    // Only TRUSTED_PEER counts as trusted. A TRUE_SOURCE_RELAY peer (the untrusted relay case) is
    // not.
    EXPECT_EQ(guard->isPeerTrusted(), c.classification == CG::TRUSTED_PEER);
    EXPECT_EQ(guard->fromInboundSource(), c.inbound);
    EXPECT_EQ(guard->fromOutboundSource(), c.outbound);
    EXPECT_EQ(guard->isOutbound(), c.outboundOnly);
    EXPECT_EQ(guard->relayPermitted(), c.relayPermitted);
    EXPECT_EQ(guard->isTLSRequired(), c.tls);
    // The default configuration turns on no check, so no classification blocks or asks for an
    // action.
    EXPECT_EQ(guard->getBlockState(), CG::BLOCK_NONE);
    EXPECT_EQ(guard->getActionRequired(), CG::ACTION_NONE);
    const std::vector<LogRecord> records = logged();
    ASSERT_FALSE(records.empty());
    // A matched relay names the peer; otherwise the address is recorded as unknown.
    const bool matched = !c.relays.empty() && c.relays[0].getType() != MailRelay::OUTLYING &&
                         c.relays[0].matches(c.ip);
    EXPECT_EQ(records[0].id, matched ? MSG_RELAY_CONNECTION : MSG_UNKNOWN_CONNECTION);
    if (matched) {
      EXPECT_EQ(guard->getPeerName(), L"relay-" + c.relays[0].getAddress().toString());
      EXPECT_EQ(records[0].text, guard->getPeerName() + L" (10.1.1.1) 2525");
    } else {
      EXPECT_EQ(guard->getPeerName(), L"Unknown");
      EXPECT_EQ(records[0].text, std::wstring(c.ip) + L" 2525");
    }
    const bool openRelay = !c.relays.empty() && c.relays[0].getType() == MailRelay::OPEN_RELAY;
    // Only an open relay adds a second record, right after the relay-connection record.
    EXPECT_EQ(records.size() > 1 && records[1].id == MSG_OPEN_RELAY_ALLOWED, openRelay);
    if (openRelay) {
      EXPECT_EQ(records[1].text, L"Open relay allowed for connection - relay-10.0.0.0/8 [10.1.1.1]");
    }
  }
}

// Any type with get_host_addr() returning narrow text. It lets the test reach the setPeerIPAndName
// overload that takes an address object.
struct FakeInetAddr {
  std::string host;
  std::string get_host_addr() const { return host; }
};

TEST_F(ConnectionGuardTest, AddressesThatAreNotDottedIPv4AreNeverTrusted) {
  // Every relay would trust them if they were taken for the loopback or matched.
  config.setMailRelays({relay(L"10.0.0.0/8", MailRelay::OPEN_RELAY, true), relay(L"::/0", MailRelay::INBOUND, true)});
  // IPv6 loopback, an IPv6 address, plain text, a two-group dotted form and the empty string.
  for (const wchar_t* ip : {L"::1", L"2001:db8::5", L"not-an-ip", L"10.1", L""}) {
    SCOPED_TRACE(testing::Message() << "[" << ip << "]");
    ConnectionGuard::blat();
    const auto guard = open(ip);
    EXPECT_EQ(guard->getConnectionClassification(), CG::UNKNOWN_PEER);
    EXPECT_FALSE(guard->isLocalhost());
    EXPECT_FALSE(guard->relayPermitted());
    EXPECT_EQ(guard->getPeerIP(), ip);
    // The connection is still counted, under its raw text. The count is 1 because blat cleared it
    // at the start of this iteration.
    EXPECT_EQ(ConnectionCountManager().getConnectionCount(ip), 1u);
  }

  CG guard(config, &checker);
  guard.setResolver(&resolver);
  guard.setPeerIPAndName(FakeInetAddr{"127.0.0.1"}, 25);
  EXPECT_EQ(guard.getPeerIP(), L"127.0.0.1");
  EXPECT_TRUE(guard.isLocalhost());
  EXPECT_EQ(guard.getConnectionClassification(), CG::TRUSTED_PEER);
}

TEST_F(ConnectionGuardTest, OperationsBeforeAndAfterThePeerIsSet) {
  CG guard(config, &checker);
  const auto expectThrow = [](const std::function<void()>& call, const std::wstring& detail) {
    try {
      call();
      ADD_FAILURE() << "no exception";
    } catch (const InboundGateException& e) {
      EXPECT_EQ(e.getError(), InboundGateException::INBOUNDGATE_ERROR);
      EXPECT_EQ(e.toString(), detail);
    }
  };
  // "UNKNOWN, 0" ends the text of every such exception here. Each call before the peer is set
  // throws it and counts no connection.
  const std::wstring notSet = L"Peer IP and name not set at UNKNOWN, 0";
  expectThrow([&] { guard.getBlockState(); }, notSet);
  expectThrow([&] { guard.getConnectionClassification(); }, notSet);
  expectThrow([&] { guard.setSessionAuthenticated(); }, notSet);
  expectThrow([&] { guard.addInvalidAddresses(1); }, notSet);
  expectThrow([&] { guard.determineTrueSourceIP(nullptr); }, notSet);
  EXPECT_EQ(ConnectionCountManager().getTotalConnections(), 0u);

  guard.setResolver(&resolver);
  guard.setPeerIPAndName(kOther, 25);
  // A second call throws, and the count from the first call stays at 1.
  expectThrow([&] { guard.setPeerIPAndName(kOther, 25); }, L"Peer IP and name already set at UNKNOWN, 0");
  EXPECT_EQ(ConnectionCountManager().getConnectionCount(kOther), 1u) << "the second call counted nothing";

  // Authentication turns even an unknown peer into TRUSTED_PEER and permits relaying.
  guard.setSessionAuthenticated();
  EXPECT_TRUE(guard.isSessionAuthenticated());
  EXPECT_EQ(guard.getConnectionClassification(), CG::TRUSTED_PEER);
  EXPECT_TRUE(guard.relayPermitted());
}

// ---- names ----

TEST_F(ConnectionGuardTest, ResolvesPeerNames) {
  config.setIsClientNameLookupEnabled(true);
  config.setDNSExclusionList({L"9.9.9.9"});
  config.setMailRelays({relay(L"9.9.9.0/24", MailRelay::INBOUND, true)});
  resolver.names = {{kOutsider, L"mail.example.net"}, {L"9.9.9.9", L"never.asked"}};
  // A record of 0 means the case expects no log record. `lookups` is the number of PTR queries the
  // open should make.
  struct Case {
    const wchar_t* ip;
    const wchar_t* name;
    DWORD record;
    const wchar_t* text;
    int lookups;
  } cases[] = {
      {L"127.0.0.1", L"Local loopback", MSG_LOCAL_LOOPBACK, L"Local loopback (127.0.0.1)", 0},
      {L"45.33.32.156", L"mail.example.net", 0, nullptr, 1},
      {L"8.8.4.4", L"Unknown", MSG_NO_PTR_RECORD, L"The IP (8.8.4.4) has no PTR record", 1},
      {L"9.9.9.9", L"relay-9.9.9.0/24", MSG_RELAY_CONNECTION, L"relay-9.9.9.0/24 (9.9.9.9) 25", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ip);
    // Reset so that each case counts only its own lookups.
    resolver.ptrLookups = 0;
    const auto guard = open(c.ip);
    EXPECT_EQ(guard->getPeerName(), c.name);
    EXPECT_EQ(resolver.ptrLookups, c.lookups);
    const std::vector<LogRecord> records = logged();
    if (c.record == 0) {
      EXPECT_TRUE(records.empty());
    } else {
      ASSERT_EQ(records.size(), 1u);
      EXPECT_EQ(records[0].id, c.record);
      EXPECT_EQ(records[0].text, c.text);
    }
  }
}

struct HelloCase {
  const char* name;
  ReceiveServiceConfig::DNSAction action;
  // Without a PTR entry the resolver answers NotFound and the peer name stays "Unknown".
  const wchar_t* ptr;  // null: no PTR record
  const wchar_t* hello;
  CG::BlockState state;
  CG::ActionRequired required;
  DWORD record;
  const wchar_t* text;
};

TEST_F(ConnectionGuardTest, ChecksTheHelloNameAgainstThePTRRecord) {
  using RSC = ReceiveServiceConfig;
  // REJECT_NO_RECORD blocks a missing PTR but only logs a mismatch, REJECT_MISMATCH does the
  // reverse, REJECT_BOTH blocks both, and LOG_BOTH only logs.
  const HelloCase cases[] = {
      {"no PTR, log only", RSC::DNS_LOG_ONLY, nullptr, L"x", CG::BLOCK_NO_PTR, CG::ACTION_LOG_ONLY, MSG_LOG_NO_PTR,
       L"No PTR record for connection Unknown [8.8.4.4]"},
      {"no PTR, reject", RSC::DNS_REJECT_NO_RECORD, nullptr, L"x", CG::BLOCK_NO_PTR, CG::ACTION_BLOCK, MSG_DENY_NO_PTR,
       L"Connection rejected - Deny Connection for Unknown [8.8.4.4] (No PTR record)"},
      {"no PTR, reject both", RSC::DNS_REJECT_BOTH, nullptr, L"x", CG::BLOCK_NO_PTR, CG::ACTION_BLOCK, MSG_DENY_NO_PTR,
       nullptr},
      {"no PTR, reject mismatch only", RSC::DNS_REJECT_MISMATCH, nullptr, L"x", CG::BLOCK_NO_PTR, CG::ACTION_LOG_ONLY,
       MSG_LOG_NO_PTR, nullptr},
      {"names match ignoring case", RSC::DNS_REJECT_BOTH, L"mail.example.net", L"MAIL.Example.NET", CG::BLOCK_NONE,
       CG::ACTION_NONE, 0, nullptr},
      {"mismatch, reject", RSC::DNS_REJECT_MISMATCH, L"mail.example.net", L"mx.example.net", CG::BLOCK_PTR_MISMATCH,
       CG::ACTION_BLOCK, MSG_DENY_PTR_MISMATCH,
       L"Connection rejected - Deny Connection for mail.example.net [8.8.4.4] (PTR record does not match HELO/EHLO "
       L"string)"},
      {"mismatch, reject no-record only", RSC::DNS_REJECT_NO_RECORD, L"mail.example.net", L"mx", CG::BLOCK_PTR_MISMATCH,
       CG::ACTION_LOG_ONLY, MSG_LOG_PTR_MISMATCH,
       L"PTR record does not match HELO/EHLO string for connection mail.example.net [8.8.4.4]"},
      {"mismatch, log both", RSC::DNS_LOG_BOTH, L"mail.example.net", L"mx", CG::BLOCK_PTR_MISMATCH, CG::ACTION_LOG_ONLY,
       MSG_LOG_PTR_MISMATCH, nullptr},
  };
  config.setIsClientNameLookupEnabled(true);
  for (const HelloCase& c : cases) {
    SCOPED_TRACE(c.name);
    ConnectionGuard::blat();
    config.setDNSAction(c.action);
    resolver.names.clear();
    if (c.ptr != nullptr) resolver.names[kOther] = c.ptr;
    const auto guard = open(kOther);
    // Drops the records written by the open itself, so only what setHelloName wrote is checked.
    logged();
    guard->setHelloName(c.hello);
    EXPECT_EQ(guard->getHelloName(), c.hello);
    // setHelloName compares the name to the PTR record and sets the block state. Names differing
    // only in letter case match.
    EXPECT_EQ(guard->getBlockState(), c.state);
    EXPECT_EQ(guard->getActionRequired(), c.required);
    const std::vector<LogRecord> records = logged();
    if (c.record == 0) {
      EXPECT_TRUE(records.empty());
      continue;
    }
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].id, c.record);
    // A null text means the case checks only the record id.
    if (c.text != nullptr) {
      EXPECT_EQ(records[0].text, c.text);
    }
  }
}

// The HELO name matches its PTR record but for letter case by one fold in every locale of the host.
TEST_F(ConnectionGuardTest, HelloNameMatchesThePTRRecordInEveryLocale) {
  struct Case {
    const wchar_t* ptr;
    const wchar_t* hello;
    CG::BlockState state;
  } cases[] = {
      {L"mail.m\u00fcnchen.example", L"MAIL.M\u00dcNCHEN.EXAMPLE", CG::BLOCK_NONE},
      {L"\u00e9cole.test", L"\u00c9COLE.TEST", CG::BLOCK_NONE},
      {L"mail.m\u00fcnchen.example", L"MAIL.MUNCHEN.EXAMPLE", CG::BLOCK_PTR_MISMATCH},
  };
  config.setIsClientNameLookupEnabled(true);
  config.setDNSAction(ReceiveServiceConfig::DNS_REJECT_BOTH);
  // Runs under both the "C" and "C.UTF-8" locales. "müNCHEN" and "MÜNCHEN" match in both, while
  // "MUNCHEN" stays a mismatch, so case folding does not drop accents.
  for (const char* locale : {"C", "C.UTF-8"}) {
    harness::ScopedLocale scoped(LC_ALL, locale);
    // Fails the test if the host lacks either locale, rather than passing without checking it.
    ASSERT_TRUE(scoped.Set()) << locale;
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << locale << " " << amwin::ToUtf8(c.hello));
      ConnectionGuard::blat();
      resolver.names[kOther] = c.ptr;
      const auto guard = open(kOther);
      guard->setHelloName(c.hello);
      EXPECT_EQ(guard->getBlockState(), c.state);
      // Drains the records so the log does not build up across cases.
      logged();
    }
  }
}

TEST_F(ConnectionGuardTest, HelloNameIsNotJudgedWhenExemptOrBlocked) {
  config.setIsClientNameLookupEnabled(true);
  config.setDNSAction(ReceiveServiceConfig::DNS_REJECT_BOTH);
  config.setDNSExclusionList({kOutsider});
  config.setBlackListedDomains({BlackListedDomain(L"8.8.4", L"")});

  const auto loopback = open(L"127.0.0.1");
  loopback->setHelloName(L"whatever");
  EXPECT_EQ(loopback->getBlockState(), CG::BLOCK_NONE) << "the loopback is trusted";

  const auto excluded = open(kOutsider);
  excluded->setHelloName(L"whatever");
  EXPECT_EQ(excluded->getBlockState(), CG::BLOCK_NONE) << "excluded from DNS checks";

  const auto blocked = open(kOther);
  ASSERT_EQ(blocked->getBlockState(), CG::BLOCK_BLACKLISTED_IP);
  blocked->setHelloName(L"whatever");
  // An existing block is not replaced by the HELO check.
  EXPECT_EQ(blocked->getBlockState(), CG::BLOCK_BLACKLISTED_IP) << "an earlier block stays";

  // With client name lookup off, no PTR is fetched and the HELO name is not judged.
  config.setIsClientNameLookupEnabled(false);
  const auto lookupOff = open(L"1.1.1.1");
  lookupOff->setHelloName(L"whatever");
  EXPECT_EQ(lookupOff->getBlockState(), CG::BLOCK_NONE);
}

// ---- connection limits ----

TEST_F(ConnectionGuardTest, EleventhConnectionFromAnUnknownIPIsTooMany) {
  config.setIsMaxUnknownConnectionsEnabled(true);
  config.setMaxUnknownConnections(10);
  std::vector<std::unique_ptr<CG>> guards;
  for (int i = 0; i < 10; ++i) {
    guards.push_back(open(kOther));
    // Connections one to ten stay within a limit of 10.
    EXPECT_EQ(guards.back()->getBlockState(), CG::BLOCK_NONE) << i;
  }
  // A second IP has its own count, so ten connections from kOther do not affect it.
  const auto other = open(kOutsider);
  EXPECT_EQ(other->getBlockState(), CG::BLOCK_NONE) << "the limit is per IP";
  logged();

  // The eleventh makes 11, which is over 10. Compare the message limit below, where reaching the
  // limit is enough to block.
  guards.push_back(open(kOther));
  EXPECT_EQ(guards.back()->getBlockState(), CG::BLOCK_CONNECTION_COUNT);
  EXPECT_EQ(guards.back()->getActionRequired(), CG::ACTION_BLOCK);
  const std::vector<LogRecord> records = logged();
  ASSERT_EQ(records.size(), 2u);  // the unknown-address record, then the refusal
  EXPECT_EQ(records[1].id, MSG_TOO_BUSY);
  EXPECT_EQ(records[1].text, L"Connection rejected - too busy");
  // The refused guard is still counted until it is destroyed, hence 11.
  EXPECT_EQ(ConnectionCountManager().getConnectionCount(kOther), 11u);

  // Destroying the guards hands back every count, and a new connection passes again.
  guards.clear();
  EXPECT_EQ(ConnectionCountManager().getConnectionCount(kOther), 0u) << "every guard gave its count back";
  EXPECT_EQ(open(kOther)->getBlockState(), CG::BLOCK_NONE);
}

TEST_F(ConnectionGuardTest, RelayAndTotalConnectionLimits) {
  // One trusted and one untrusted relay. The relay limit of 1 applies to both kinds.
  config.setMailRelays(
      {relay(L"10.0.0.0/8", MailRelay::INBOUND, true), relay(L"11.0.0.0/8", MailRelay::INBOUND, false)});
  config.setIsMaxRelayConnectionsEnabled(true);
  config.setMaxRelayConnections(1);
  config.setIsMaxUnknownConnectionsEnabled(true);
  config.setMaxUnknownConnections(100);
  // Both guards are destroyed at the end of each pass, so the second relay starts from zero.
  for (const wchar_t* ip : {L"10.0.0.1", L"11.0.0.1"}) {
    const auto first = open(ip);
    const auto second = open(ip);
    EXPECT_EQ(first->getBlockState(), CG::BLOCK_NONE) << ip;
    EXPECT_EQ(second->getBlockState(), CG::BLOCK_CONNECTION_COUNT) << ip;
  }
  const auto unknownFirst = open(kOther);
  const auto unknownSecond = open(kOther);
  EXPECT_EQ(unknownSecond->getBlockState(), CG::BLOCK_NONE) << "the relay limit is not for unknown peers";

  // Read when the next guard opens. The relay guards are gone, so the two unknown guards plus this
  // one make three.
  config.setMaxActiveConnections(2);
  const auto third = open(kOutsider);
  EXPECT_EQ(third->getBlockState(), CG::BLOCK_CONNECTION_COUNT) << "three connections, two allowed";
}

TEST_F(ConnectionGuardTest, DeniesUnknownPeersWhenOnlyTrustedIPsMayConnect) {
  // Only relays and the loopback may connect. The untrusted relay 10/8 still counts as allowed.
  config.setDenyConnectionsFromOtherIPs(true);
  config.setMailRelays({relay(L"10.0.0.0/8", MailRelay::INBOUND, false)});
  const auto unknown = open(kOther);
  EXPECT_EQ(unknown->getBlockState(), CG::BLOCK_NOT_TRUSTED_IP);
  EXPECT_EQ(unknown->getActionRequired(), CG::ACTION_BLOCK);
  const std::vector<LogRecord> records = logged();
  ASSERT_FALSE(records.empty());
  // The denial comes after the unknown-address record, so it is the last one.
  EXPECT_EQ(records.back().id, MSG_DENY_NOT_TRUSTED_IP);
  EXPECT_EQ(records.back().text,
            L"Connection rejected - Deny Connection for Unknown [8.8.4.4] (Sender IP is not a Trusted IP)");
  EXPECT_EQ(open(L"10.2.3.4")->getBlockState(), CG::BLOCK_NONE);
  EXPECT_EQ(open(L"127.0.0.1")->getBlockState(), CG::BLOCK_NONE);
}

TEST_F(ConnectionGuardTest, MessagesPerConnectionLimit) {
  config.setIsMaxMessagesPerConnectionEnabled(true);
  // The limit is reached at the third message: three of three blocks.
  config.setMaxMessagesPerConnection(3);
  const auto guard = open(kOther);
  logged();
  guard->incrementMessagesRecieved();
  guard->incrementMessagesRecieved();
  EXPECT_EQ(guard->getBlockState(), CG::BLOCK_NONE);
  guard->incrementMessagesRecieved();
  // The counter counts each incrementMessagesRecieved call.
  EXPECT_EQ(guard->getMessagesReceived(), 3);
  EXPECT_EQ(guard->getBlockState(), CG::BLOCK_MESSAGE_COUNT);
  EXPECT_EQ(guard->getActionRequired(), CG::ACTION_BLOCK);
  const std::vector<LogRecord> records = logged();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].id, MSG_MAX_MESSAGES_REACHED);
  EXPECT_EQ(records[0].text, L"Connection terminated from [8.8.4.4] - max allowed messages limit 3 reached");
}

// ---- DoS ----

class DoSTest : public ConnectionGuardTest {
 protected:
  // Three incomplete sessions within an hour block the IP for two hours, and the action refuses
  // connections.
  void SetUp() override {
    ConnectionGuardTest::SetUp();
    config.setIsDOSDetectionEnabled(true);
    config.setMaxIncompleteSessions(3);
    config.setDOSBlockHours(2);
    config.setDOSAction(ReceiveServiceConfig::DOS_DENY_CONNECTIONS);
  }
  // One connection that ends early at `when`.
  void incompleteSession(const std::wstring& ip, int64_t when) {
    now = when;
    // The guard is opened and destroyed in one statement. The DoS event it records stays on the IP
    // at time `when`.
    open(ip)->sessionTerminatedEarly();
  }
};

TEST_F(DoSTest, IncompleteSessionsWithinAnHourBlock) {
  struct Case {
    int64_t lastAfter;  // seconds from the first incomplete session to the third
    bool blocked;
  } cases[] = {{1800, true}, {3600, true}, {3601, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lastAfter);
    ConnectionGuard::blat();
    const int64_t start = 1700000000;
    incompleteSession(kOther, start);
    incompleteSession(kOther, start + 1000);
    incompleteSession(kOther, start + c.lastAfter);
    const auto record = IPTrustStateManager().getIPTrustState(kOther);
    EXPECT_EQ(record->getState(), c.blocked ? IPTrustState::DOS : IPTrustState::NONE);
    if (c.blocked) {
      // The block runs from the third session. For lastAfter 1800 it ends at start + 1800 + 7200.
      EXPECT_EQ(record->getExpiry(), start + c.lastAfter + 2 * 3600);
    }
    logged();

    const auto next = open(kOther);
    EXPECT_EQ(next->getBlockState(), c.blocked ? CG::BLOCK_DOS : CG::BLOCK_NONE);
    EXPECT_EQ(next->getActionRequired(), c.blocked ? CG::ACTION_BLOCK : CG::ACTION_NONE);
    const std::vector<LogRecord> records = logged();
    // The refusal comes after the unknown-address record, so it is taken from the end.
    const bool denied = !records.empty() && records.back().id == MSG_DOS_HARVEST_DENIED;
    EXPECT_EQ(denied, c.blocked);
    if (denied) {
      EXPECT_EQ(records.back().text,
                L"RECEIVE: Temporarily denied connection from the IP (8.8.4.4) as may be attempting a Denial of "
                L"Service/Directory Harvest attack");
    }
  }
}

TEST_F(DoSTest, LogOnlyDisabledAndExemptPeers) {
  // Three sessions at the same moment reach the limit and block the IP under the deny action.
  for (int i = 0; i < 3; ++i) incompleteSession(kOther, now);
  // Changed after the block was recorded. The new guard reports the DoS block with only a logging
  // action, so the action is taken from the current configuration.
  config.setDOSAction(ReceiveServiceConfig::DOS_LOG_ONLY);
  logged();
  const auto logOnly = open(kOther);
  EXPECT_EQ(logOnly->getBlockState(), CG::BLOCK_DOS);
  EXPECT_EQ(logOnly->getActionRequired(), CG::ACTION_LOG_ONLY);
  const std::vector<LogRecord> records = logged();
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.back().id, MSG_DOS_SUSPECTED);
  EXPECT_EQ(records.back().text, L"The IP (8.8.4.4) may be attempting a Denial of Service (DoS) attack");

  config.setIsDOSDetectionEnabled(false);
  // With detection off, the existing DoS record does not block a new connection.
  EXPECT_EQ(open(kOther)->getBlockState(), CG::BLOCK_NONE) << "detection off: the record does not block";
  config.setIsDOSDetectionEnabled(true);

  // Exempt, trusted and relayed peers are not counted.
  config.setDOSExcludeList({kOutsider});
  config.setMailRelays({relay(L"10.0.0.0/8", MailRelay::INBOUND, false)});
  for (const wchar_t* ip : {L"45.33.32.156", L"127.0.0.1", L"10.0.0.9"}) {
    // Five sessions each, above the limit of 3, yet neither the count nor the state changes.
    for (int i = 0; i < 5; ++i) incompleteSession(ip, now);
    EXPECT_EQ(IPTrustStateManager().getIPTrustState(ip)->countDoSEvents(), 0u) << ip;
    EXPECT_EQ(IPTrustStateManager().getIPTrustState(ip)->getState(), IPTrustState::NONE) << ip;
  }
}

TEST_F(DoSTest, AnOpenConnectionSeesABlockSetLater) {
  // Opened before any DoS event, so its block can come only from the record written afterwards.
  const auto early = open(kOther);
  for (int i = 0; i < 3; ++i) incompleteSession(kOther, now);
  logged();
  EXPECT_EQ(early->getBlockState(), CG::BLOCK_DOS);
  EXPECT_EQ(early->getActionRequired(), CG::ACTION_BLOCK);
  EXPECT_TRUE(logged().empty()) << "getBlockState does not log";

  std::list<std::wstring> released;
  // All three sessions were at `now`, so the block ends at now + 7200. One second later cleanIPs
  // lifts it and lists kOther as released.
  ConnectionGuard::cleanIPs(now + 2 * 3600 + 1, released);
  EXPECT_EQ(released, (std::list<std::wstring>{kOther}));
  EXPECT_EQ(open(kOther)->getBlockState(), CG::BLOCK_NONE);
}

// ---- DHA ----

class DHATest : public ConnectionGuardTest {
 protected:
  // Three invalid recipients per IP block for one hour. The per-connection limit of 100 stays out
  // of the way.
  void SetUp() override {
    ConnectionGuardTest::SetUp();
    config.setIsDHADetectionEnabled(true);
    config.setMaxInvalidAddrsPerConForDHA(100);
    config.setMaxInvalidAddrsPerIPForDHA(3);
    config.setDHAHoursToBlock(1);
    config.setDHAAction(ReceiveServiceConfig::DHA_DENY_CONNECTIONS);
  }
};

TEST_F(DHATest, InvalidRecipientsWithinAnHourBlock) {
  struct Case {
    int64_t secondAfter;
    bool blocked;
  } cases[] = {{0, true}, {3600, true}, {3601, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.secondAfter);
    ConnectionGuard::blat();
    const int64_t start = 1700000000;
    now = start;
    // The guard is gone after this statement, but its two events stay on the IP's record.
    open(kOther)->addInvalidAddresses(2);
    now = start + c.secondAfter;
    const auto second = open(kOther);
    second->addInvalidAddresses(1);
    EXPECT_EQ(second->getBlockState(), c.blocked ? CG::BLOCK_DHA : CG::BLOCK_NONE);
    EXPECT_EQ(second->getActionRequired(), c.blocked ? CG::ACTION_BLOCK : CG::ACTION_NONE);
    const auto record = IPTrustStateManager().getIPTrustState(kOther);
    EXPECT_EQ(record->getState(), c.blocked ? IPTrustState::DHA : IPTrustState::NONE);
    if (c.blocked) {
      // The hour runs from the third invalid recipient, which came at start + secondAfter.
      EXPECT_EQ(record->getExpiry(), now + 3600);
    }
    logged();
    // A new connection from the blocked IP is refused at open, with the combined DoS/DHA refusal
    // record.
    const auto third = open(kOther);
    EXPECT_EQ(third->getBlockState(), c.blocked ? CG::BLOCK_DHA : CG::BLOCK_NONE);
    const std::vector<DWORD> ids = loggedIds();
    EXPECT_EQ(!ids.empty() && ids.back() == MSG_DOS_HARVEST_DENIED, c.blocked);
  }
}

TEST_F(DHATest, EachInvalidRecipientCountsOnce) {
  config.setMaxInvalidAddrsPerIPForDHA(5);
  const auto guard = open(kOther);
  // Four calls of one each make four events, below the limit of 5.
  for (int i = 0; i < 4; ++i) guard->addInvalidAddresses(1);
  const auto record = IPTrustStateManager().getIPTrustState(kOther);
  EXPECT_EQ(record->countDHAEvents(), 4u);
  EXPECT_EQ(guard->getBlockState(), CG::BLOCK_NONE) << "four invalid recipients are below a limit of five";
  guard->addInvalidAddresses(0);
  // Zero and negative counts add no events.
  guard->addInvalidAddresses(-3);
  EXPECT_EQ(record->countDHAEvents(), 4u);
  // The fifth event reaches 5 and blocks the IP.
  guard->addInvalidAddresses(1);
  EXPECT_EQ(guard->getBlockState(), CG::BLOCK_DHA);
}

TEST_F(DHATest, PerConnectionLimitAndLogOnly) {
  // Two invalid recipients on one connection reach the per-connection limit, far below the per-IP
  // limit of 50.
  config.setMaxInvalidAddrsPerConForDHA(2);
  config.setMaxInvalidAddrsPerIPForDHA(50);
  config.setDHAAction(ReceiveServiceConfig::DHA_LOG_ONLY);
  const auto guard = open(kOther);
  guard->addInvalidAddresses(1);
  EXPECT_EQ(guard->getBlockState(), CG::BLOCK_NONE);
  guard->addInvalidAddresses(1);
  EXPECT_EQ(guard->getBlockState(), CG::BLOCK_DHA);
  EXPECT_EQ(guard->getActionRequired(), CG::ACTION_LOG_ONLY);
  logged();
  // The per-connection trigger marks the IP too, so a new connection sees the DHA block. Under log
  // only it writes the harvest-suspected record.
  const auto next = open(kOther);
  EXPECT_EQ(next->getBlockState(), CG::BLOCK_DHA);
  const std::vector<LogRecord> records = logged();
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.back().id, MSG_HARVEST_SUSPECTED);
  EXPECT_EQ(records.back().text, L"The IP (8.8.4.4) may be attempting a Directory Harvest (DHA) attack");
}

TEST_F(DHATest, TrustedExemptAndRelayedPeersAreNotCounted) {
  config.setDHAExclusionList({kOutsider});
  config.setMailRelays({relay(L"10.0.0.0/8", MailRelay::INBOUND, false)});
  for (const wchar_t* ip : {L"45.33.32.156", L"127.0.0.1", L"10.0.0.9"}) {
    const auto guard = open(ip);
    // Ten invalid recipients exceed the per-IP limit of 3, but these peers record no events at
    // all.
    guard->addInvalidAddresses(10);
    EXPECT_EQ(guard->getBlockState(), CG::BLOCK_NONE) << ip;
    EXPECT_EQ(IPTrustStateManager().getIPTrustState(ip)->countDHAEvents(), 0u) << ip;
  }
}

// ---- DNS blacklists and the IP blacklist ----

struct RBLCase {
  const char* name;
  std::wstring ip;
  DNSBlackListCheckerInterface::RBLBlockState listing;
  bool logOnly;
  // Whether the checker must have been asked about this IP while the guard opened.
  bool asked;
  CG::BlockState state;
  CG::ActionRequired action;
  DWORD record;
};

TEST_F(ConnectionGuardTest, BlacklistAndReputationVerdicts) {
  using DI = DNSBlackListCheckerInterface;
  const RBLCase cases[] = {
      {"blacklisted", kOther, DI::RBL_BLACKLIST_LISTED, false, true, CG::BLOCK_DNS_BLACKLIST, CG::ACTION_BLOCK,
       MSG_BLACKLIST_REJECTED},
      {"reputation", kOther, DI::RBL_REPUTATION_LISTED, false, true, CG::BLOCK_REPUTATION, CG::ACTION_BLOCK,
       MSG_BLACKLIST_REJECTED},
      {"blacklisted, log only", kOther, DI::RBL_BLACKLIST_LISTED, true, true, CG::BLOCK_DNS_BLACKLIST,
       CG::ACTION_LOG_ONLY, MSG_BLACKLIST_LOGGED},
      {"reputation, log only", kOther, DI::RBL_REPUTATION_LISTED, true, true, CG::BLOCK_REPUTATION, CG::ACTION_LOG_ONLY,
       MSG_BLACKLIST_LOGGED},
      {"not listed", kOther, DI::RBL_NOT_LISTED, false, true, CG::BLOCK_NONE, CG::ACTION_NONE, 0},
      {"reserved address", L"192.168.1.20", DI::RBL_BLACKLIST_LISTED, false, false, CG::BLOCK_NONE, CG::ACTION_NONE, 0},
      {"loopback", L"127.0.0.1", DI::RBL_BLACKLIST_LISTED, false, false, CG::BLOCK_NONE, CG::ACTION_NONE, 0},
      {"excluded IP", L"9.9.9.9", DI::RBL_BLACKLIST_LISTED, false, false, CG::BLOCK_NONE, CG::ACTION_NONE, 0},
      {"excluded by name", L"1.0.0.1", DI::RBL_BLACKLIST_LISTED, false, false, CG::BLOCK_NONE, CG::ACTION_NONE, 0},
  };
  config.setIsDNSBlackListingEnabled(true);
  config.setRBLExclusionList({L"9.9.9.9", L"partner.example"});
  config.setIsClientNameLookupEnabled(true);
  resolver.names = {{L"1.0.0.1", L"mx.partner.example"}};
  for (const RBLCase& c : cases) {
    SCOPED_TRACE(c.name);
    ConnectionGuard::blat();
    config.setIsOnlyLogIfBlackListedEnabled(c.logOnly);
    // Only this case's IP is listed, always under zone.test.
    checker.listings = {{c.ip, {c.listing, L"zone.test"}}};
    checker.asked.clear();
    const auto guard = open(c.ip);
    EXPECT_EQ(checker.asked, c.asked ? std::vector<std::wstring>{c.ip} : std::vector<std::wstring>{});
    EXPECT_EQ(guard->getBlockState(), c.state);
    EXPECT_EQ(guard->getActionRequired(), c.action);
    // The zone name is kept only when a verdict blocks or logs the peer.
    EXPECT_EQ(guard->getBLname(), c.state == CG::BLOCK_NONE ? L"" : L"zone.test");
    const std::vector<LogRecord> records = logged();
    // The verdict record is written last. The message for blocking and for log-only differs only
    // in its verb.
    const bool found = !records.empty() && records.back().id == c.record;
    EXPECT_EQ(found, c.record != 0);
    if (found) {
      const std::wstring verb = c.logOnly ? L"Connection logged from " : L"Connection rejected from ";
      EXPECT_EQ(records.back().text,
                verb + L"Unknown " + c.ip + L" by server zone.test - Reputation/DNS Blacklist Lookup Denied Access");
    }
  }
}

TEST_F(ConnectionGuardTest, BlacklistChecksNeedASwitchAndSkipTrustedPeers) {
  checker.listings = {{kOther, {DNSBlackListCheckerInterface::RBL_BLACKLIST_LISTED, L"zone.test"}},
                      {L"10.0.0.1", {DNSBlackListCheckerInterface::RBL_BLACKLIST_LISTED, L"zone.test"}}};
  // Both switches are off by default, so the checker is not consulted.
  EXPECT_EQ(open(kOther)->getBlockState(), CG::BLOCK_NONE) << "blacklists and reputation both off";
  EXPECT_TRUE(checker.asked.empty());

  config.setIsAmbrelReputationEnabled(true);
  // The checker still answers with a blacklist listing, so the block is DNS_BLACKLIST and not
  // REPUTATION.
  EXPECT_EQ(open(kOther)->getBlockState(), CG::BLOCK_DNS_BLACKLIST) << "the reputation switch alone asks too";

  config.setMailRelays({relay(L"10.0.0.0/8", MailRelay::INBOUND, true)});
  checker.asked.clear();
  // The peer sits in a trusted relay, so it is trusted and skipped.
  EXPECT_EQ(open(L"10.0.0.1")->getBlockState(), CG::BLOCK_NONE);
  EXPECT_TRUE(checker.asked.empty()) << "a trusted peer is not looked up";

  // With no checker, a listed IP cannot be found and nothing is blocked.
  CG noChecker(config, nullptr);
  noChecker.setResolver(&resolver);
  noChecker.setPeerIPAndName(kOther, 25);
  EXPECT_EQ(noChecker.getBlockState(), CG::BLOCK_NONE);
}

TEST_F(ConnectionGuardTest, IPBlacklistCoversWholeGroupsOnly) {
  struct Case {
    const wchar_t* entry;
    const wchar_t* ip;
    bool blocked;
  } cases[] = {
      {L"45.33.32.156", L"45.33.32.156", true}, {L"45.33.32", L"45.33.32.156", true},
      {L"45.33", L"45.33.32.156", true},        {L"45.33.3", L"45.33.32.156", false},
      {L"45.33.32.15", L"45.33.32.156", false}, {L"45.33.32.156.1", L"45.33.32.156", false},
      {L"example.com", L"45.33.32.156", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.entry << " " << c.ip);
    ConnectionGuard::blat();
    config.setBlackListedDomains({BlackListedDomain(c.entry, L"comment")});
    const auto guard = open(c.ip);
    EXPECT_EQ(guard->getBlockState(), c.blocked ? CG::BLOCK_BLACKLISTED_IP : CG::BLOCK_NONE);
    EXPECT_EQ(guard->getActionRequired(), c.blocked ? CG::ACTION_BLOCK : CG::ACTION_NONE);
  }
  config.setBlackListedDomains({BlackListedDomain(L"10", L"")});
  config.setMailRelays({relay(L"10.0.0.0/8", MailRelay::INBOUND, false)});
  EXPECT_EQ(open(L"10.1.2.3")->getBlockState(), CG::BLOCK_NONE) << "a relay is judged on its true source";
}

// ---- true source ----

class TrueSourceTest : public ConnectionGuardTest {
 protected:
  void SetUp() override {
    ConnectionGuardTest::SetUp();
    // 10/8 is an untrusted relay, so its peers are TRUE_SOURCE_RELAY. 46/8 is trusted, yet its
    // addresses are still skipped when looking for a true source.
    config.setMailRelays(
        {relay(L"10.0.0.0/8", MailRelay::INBOUND, false), relay(L"46.0.0.0/8", MailRelay::INBOUND, true)});
  }
  // The Received lines of a message, parsed as the data state parses them.
  static std::unique_ptr<CRLPData> received(const std::vector<std::string>& fromAddresses) {
    auto data = std::make_unique<CRLPData>(CRLIPAddressParserFactory::CreateIPAddressParser(0));
    std::string block;
    // One Received line per address, in the given order. The first address is the topmost line,
    // the last hop before the gateway.
    for (const std::string& address : fromAddresses) {
      block += "Received: from host (host [" + address +
               "])\r\n\tby gw.example.com with ESMTP id 1; Mon, 1 Jan 2024 "
               "00:00:00 +0000\r\n";
    }
    // The blank line ends the header, so the parser reports PARSE_COMPLETE.
    block += "Subject: test\r\n\r\nbody\r\n";
    data->Init(block.data(), block.size());
    EXPECT_EQ(CReceivedLinesParser().Parse(*data), CReceivedLinesParser::PARSE_COMPLETE);
    return data;
  }
};

TEST_F(TrueSourceTest, FindsTheFirstOutsideAddress) {
  struct Case {
    std::vector<std::string> hops;
    const wchar_t* trueSource;
  } cases[] = {
      {{"10.0.0.5", "192.168.7.7", "45.33.32.156", "8.8.4.4"}, L"45.33.32.156"},
      {{"46.1.1.1", "8.8.4.4"}, L"8.8.4.4"},  // a trusted relay is a relay too
      {{"10.0.0.5", "172.16.0.1", "46.1.1.1"}, L""},
      {{}, L""},
  };
  for (const Case& c : cases) {
    ConnectionGuard::blat();
    const auto guard = open(L"10.0.0.1");
    ASSERT_EQ(guard->getConnectionClassification(), CG::TRUE_SOURCE_RELAY);
    const auto data = received(c.hops);
    guard->determineTrueSourceIP(data.get());
    EXPECT_EQ(guard->getTrueSourceIP(), c.trueSource);
    // No check is configured, so finding a true source blocks nothing.
    EXPECT_EQ(guard->getBlockState(), CG::BLOCK_NONE);
  }
}

TEST_F(TrueSourceTest, JudgesTheTrueSource) {
  config.setIsDNSBlackListingEnabled(true);
  config.setIsOnlyLogIfBlackListedEnabled(false);
  // The IP blacklist covers 45.33.*, and the DNS checker lists kOther.
  config.setBlackListedDomains({BlackListedDomain(L"45.33", L"")});
  checker.listings = {{kOther, {DNSBlackListCheckerInterface::RBL_BLACKLIST_LISTED, L"zone.test"}}};

  const auto blacklisted = open(L"10.0.0.1");
  blacklisted->determineTrueSourceIP(received({"10.0.0.5", "45.33.32.156"}).get());
  EXPECT_EQ(blacklisted->getBlockState(), CG::BLOCK_BLACKLISTED_IP);
  EXPECT_EQ(blacklisted->getActionRequired(), CG::ACTION_BLOCK);

  checker.asked.clear();
  const auto listed = open(L"10.0.0.1");
  listed->determineTrueSourceIP(received({"8.8.4.4"}).get());
  EXPECT_EQ(checker.asked, std::vector<std::wstring>{kOther});
  EXPECT_EQ(listed->getBlockState(), CG::BLOCK_DNS_BLACKLIST);
  EXPECT_EQ(listed->getBLname(), L"zone.test");

  const auto clean = open(L"10.0.0.1");
  clean->determineTrueSourceIP(received({"1.1.1.1"}).get());
  EXPECT_EQ(clean->getBlockState(), CG::BLOCK_NONE);
}

TEST_F(TrueSourceTest, InvalidRecipientsCountAgainstTheTrueSource) {
  config.setIsDHADetectionEnabled(true);
  config.setMaxInvalidAddrsPerConForDHA(100);
  config.setMaxInvalidAddrsPerIPForDHA(3);
  config.setDHAAction(ReceiveServiceConfig::DHA_DENY_CONNECTIONS);
  const auto guard = open(L"10.0.0.1");
  // For a relay, invalid recipients are held on the connection until the true source is known, not
  // charged to the relay.
  guard->addInvalidAddresses(2);
  EXPECT_EQ(IPTrustStateManager().getIPTrustState(L"10.0.0.1")->countDHAEvents(), 0u) << "not the relay's fault";

  const auto first = received({"8.8.4.4"});
  guard->determineTrueSourceIP(first.get());
  // Judging the same parsed header again adds no events, so the count stays at 2.
  guard->determineTrueSourceIP(first.get());  // the same header seen again adds nothing
  const auto source = IPTrustStateManager().getIPTrustState(kOther);
  EXPECT_EQ(source->countDHAEvents(), 2u);
  EXPECT_EQ(guard->getBlockState(), CG::BLOCK_NONE);

  // The next message of the connection: one more invalid recipient reaches the per-IP limit.
  guard->addInvalidAddresses(1);
  logged();
  // A new header with one more pending recipient makes three for 8.8.4.4. That reaches the per-IP
  // limit of 3, so the true source is blocked and the relay itself stays NONE.
  guard->determineTrueSourceIP(received({"8.8.4.4"}).get());
  EXPECT_EQ(source->getState(), IPTrustState::DHA);
  EXPECT_EQ(guard->getBlockState(), CG::BLOCK_DHA);
  EXPECT_EQ(guard->getActionRequired(), CG::ACTION_BLOCK);
  const std::vector<LogRecord> records = logged();
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.back().id, MSG_DOS_HARVEST_DENIED);
  EXPECT_NE(records.back().text.find(L"(8.8.4.4)"), std::wstring::npos);
  EXPECT_EQ(IPTrustStateManager().getIPTrustState(L"10.0.0.1")->getState(), IPTrustState::NONE);
}

TEST_F(TrueSourceTest, HeaderArrivingInBlocks) {
  config.setBlackListedDomains({BlackListedDomain(L"8.8.4", L"")});
  const auto guard = open(L"10.0.0.1");
  CRLPData data(CRLIPAddressParserFactory::CreateIPAddressParser(0));
  const CReceivedLinesParser parser;
  const std::string first = "Received: from relay (relay [10.0.0.5]) by gw; Mon, 1 Jan 2024 00:00:00 +0000\r\n";
  // Only the first block of the header is loaded, so parsing stops as incomplete.
  data.Init(first.data(), first.size());
  EXPECT_EQ(parser.Parse(data), CReceivedLinesParser::PARSE_INCOMPLETE);
  // Judging partial data finds only the relay, so no true source is set and nothing is blocked.
  guard->determineTrueSourceIP(&data);
  EXPECT_EQ(guard->getTrueSourceIP(), L"") << "only the relay so far";
  EXPECT_EQ(guard->getBlockState(), CG::BLOCK_NONE);

  const std::string second =
      "Received: from outside (outside [8.8.4.4]) by relay; Mon, 1 Jan 2024 00:00:00 +0000\r\n"
      "Subject: hi\r\n\r\nbody";
  data.Init(second.data(), second.size());
  EXPECT_EQ(parser.Parse(data), CReceivedLinesParser::PARSE_COMPLETE);
  guard->determineTrueSourceIP(&data);
  EXPECT_EQ(guard->getTrueSourceIP(), kOther);
  EXPECT_EQ(guard->getBlockState(), CG::BLOCK_BLACKLISTED_IP);
}

}  // namespace
