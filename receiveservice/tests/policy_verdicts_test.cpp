// The MAIL and RCPT verdicts that depend on the configuration, through whole scripted sessions from peers at
// chosen addresses: spoofed and relayed senders, blacklisted senders and recipients with their exclusions,
// the relay refusals of recipients, and TLS demanded by a mail relay or by the sender's domain. Each row
// checks the exact reply, how the session goes on (open, QUIT only, or closed) and the denied-connection
// record the refusal leaves.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "family/sysconfig/BlackListExclusion.h"
#include "family/sysconfig/BlackListedDomain.h"
#include "family/sysconfig/IPAddressRange.h"
#include "family/sysconfig/MailRelay.h"
#include "family/sysconfig/TLSDomain.h"
#include "receiveservice/base/ReceiveServiceState.h"
#include "receiveservice/tests/ScriptedSessionTest.h"

namespace {

using sessiontest::ScriptedConnection;
using Change = std::function<void(ReceiveServiceConfig&)>;

// The peer address that no row lists as a mail relay, so only the spoof, blacklist and TLS-domain
// rules judge it.
constexpr const char* kUnknown = "192.0.2.2";
// The same address that Relay() enters in the relay list, so rows that connect from here are
// judged as that relay.
constexpr const char* kRelay = "192.0.2.7";
// Rows expect the spoof check to let a protected-domain sender through from this address.
constexpr const char* kLocal = "127.0.0.1";
// Passed as a row's `before`; Check requires a 235 reply to it before MAIL is sent.
constexpr const char* kPlainAlice = "AUTH PLAIN AGFsaWNlAFNlY3JldA==\r\n";  // alice / Secret

// Check derives this from the connection: closed is tested first, then quit-only, otherwise open.
enum class Ending { Open, QuitOnly, Closed };

// Readable names, so a mismatched ending shows up as words in the EXPECT_EQ output; "?" covers a
// value outside the three enumerators.
const char* Name(Ending ending) {
  switch (ending) {
    case Ending::Open:
      return "open";
    case Ending::QuitOnly:
      return "quit only";
    case Ending::Closed:
      return "closed";
  }
  return "?";
}

// The default for every `more` parameter, so changes can be chained and the last one applies
// nothing.
Change Nothing() {
  return [](ReceiveServiceConfig&) {};
}

// 192.0.2.7 as a mail relay of `type`.
Change Relay(MailRelay::RelayType type, bool trusted, bool requireTls = false) {
  // The relay list is replaced by this single entry. The MailRelay constructor takes requireTls
  // before trusted, the reverse of this function's parameters.
  return [=](ReceiveServiceConfig& config) {
    config.setMailRelays({MailRelay(IPAddressRange(L"192.0.2.7"), L"relay.test", type, requireTls, trusted)});
  };
}

Change SpoofCheck(Change more = Nothing()) {
  return [more](ReceiveServiceConfig& config) {
    config.setIsSpoofedPDFromAddressDenied(true);
    more(config);
  };
}

// A blacklist of one entry, with an exclusion of `excluded` as `type` when given.
Change Blacklist(const wchar_t* entry, const wchar_t* excluded = nullptr,
                 BlackListExclusion::ExclusionType type = BlackListExclusion::BOTH, Change more = Nothing()) {
  // The lambda copies the pointers; every caller passes wide literals, so they outlive it. The
  // exclusion list is set only when `excluded` is given, and otherwise stays as the published
  // snapshot has it.
  return [=](ReceiveServiceConfig& config) {
    config.setBlackListedDomains({BlackListedDomain(entry, L"")});
    if (excluded != nullptr) config.setBlackListExclusions({BlackListExclusion(excluded, type)});
    more(config);
  };
}

// The TLS-domain list is replaced by this one entry before `more` applies.
Change TlsDomain(const wchar_t* domain, Change more = Nothing()) {
  return [=](ReceiveServiceConfig& config) {
    config.setTLSDomains({TLSDomain(domain, L"", true)});
    more(config);
  };
}

// One scripted session: the configuration change, the addresses, and the verdict expected for the
// last command sent. Rows may leave out the trailing members, which then take their defaults.
struct Row {
  const char* name;
  const char* peer;
  Change change;
  const char* sender;     // MAIL FROM's path
  const char* recipient;  // RCPT TO's path; null: the row judges MAIL
  const char* reply;      // to the judged command
  Ending ending;
  // A bit index: Check expects GetDeniedMask() to equal 1u << deniedKind, so 6 gives 0x40 and 8
  // gives 0x100.
  int deniedKind;  // the one denied-connection record made so far; -1: none
  const char* before = "";  // commands answered before MAIL
  // 465 is the port Check configures as implicit TLS; the TLS rows expect no TLS refusal there.
  uint16_t port = 25;
  // Passed to ReceiveServiceState::SetTLSAvailable before the connection opens.
  bool tlsAvailable = false;
};

class PolicyVerdicts : public sessiontest::ScriptedSessionTest {
 protected:
  // TLS availability is set through a static of ReceiveServiceState, so it is turned off again
  // here and later tests start without it.
  void TearDown() override {
    ReceiveServiceState::SetTLSAvailable(false);
    ScriptedSessionTest::TearDown();
  }

  // Runs one row: publish SMTPS on port 465 together with the row's change, set TLS availability,
  // connect, send EHLO, the optional `before` and MAIL, then RCPT when the row has a recipient. It
  // then compares the reply, the ending and the denied mask, and finally checks that QUIT still
  // works.
  void Check(const Row& row) {
    SCOPED_TRACE(row.name);
    Publish([&](amSMTP_ServerConfig& snapshot) {
      snapshot.config.setIsSMTPSEnabled(true);
      snapshot.config.setSMTPSPort(465);
      row.change(snapshot.config);
    });
    // Set before Connect, so the whole session runs with this availability.
    ReceiveServiceState::SetTLSAvailable(row.tlsAvailable);
    std::unique_ptr<ScriptedConnection> conn = Connect(row.peer, row.port);
    // Anything other than the greeting means the session never started, so the row stops here.
    ASSERT_EQ(conn->Wire().substr(0, 12), "220 mx.test ");
    // The EHLO reply is not checked; the rows judge only MAIL or RCPT.
    Exchange(*conn, "EHLO client.test\r\n");
    if (*row.before != '\0') {
      ASSERT_EQ(Exchange(*conn, row.before).substr(0, 4), "235 ");
    }
    std::string reply = Exchange(*conn, std::string("MAIL FROM:") + row.sender + "\r\n");
    // A recipient row judges RCPT, so its MAIL must have been accepted; an ASSERT ends the row if
    // it was not.
    if (row.recipient != nullptr) {
      ASSERT_EQ(reply.substr(0, 4), "250 ");
      reply = Exchange(*conn, std::string("RCPT TO:") + row.recipient + "\r\n");
    }
    EXPECT_EQ(reply, std::string(row.reply) + "\r\n");
    // A closed connection counts as closed even when it is also quit-only.
    const Ending ending = conn->IsClosed() ? Ending::Closed : conn->IsQuitOnly() ? Ending::QuitOnly : Ending::Open;
    EXPECT_EQ(std::string(Name(ending)), Name(row.ending));
    EXPECT_EQ(conn->GetDeniedMask(), row.deniedKind < 0 ? 0u : 1u << row.deniedKind);
    // A closed session cannot take QUIT, so the row ends here.
    if (ending == Ending::Closed) return;
    // Whatever the verdict, QUIT still ends the session.
    EXPECT_EQ(Exchange(*conn, "QUIT\r\n"), "221 closing connection. Goodbye!\r\n");
  }
};

// The two refusals end differently: a spoof refusal leaves the session quit-only with record 6,
// while a relay-direction refusal leaves it open with no record. An authenticated sender outside
// the protected domains is refused as spoofed even with the spoof check off.
TEST_F(PolicyVerdicts, SpoofedAndRelayedSenders) {
  const Row rows[] = {
      {"protected-domain sender from an unknown peer", kUnknown, SpoofCheck(), "<boss@example.com>", nullptr,
       "553 The sender is spoofed.", Ending::QuitOnly, 6},
      {"sender in a sub-domain of a protected domain", kUnknown, SpoofCheck(), "<boss@mail.example.com>", nullptr,
       "553 The sender is spoofed.", Ending::QuitOnly, 6},
      {"protected-domain sender, spoof check off", kUnknown, Nothing(), "<boss@example.com>", nullptr,
       "250 <boss@example.com> Sender OK", Ending::Open, -1},
      {"protected-domain sender from the local host", kLocal, SpoofCheck(), "<boss@example.com>", nullptr,
       "250 <boss@example.com> Sender OK", Ending::Open, -1},
      {"protected-domain sender after authentication", kUnknown, SpoofCheck(), "<boss@example.com>", nullptr,
       "250 <boss@example.com> Sender OK", Ending::Open, -1, kPlainAlice},
      {"outside sender after authentication", kUnknown, Nothing(), "<s@example.org>", nullptr,
       "553 The sender is spoofed.", Ending::QuitOnly, 6, kPlainAlice},
      {"protected-domain sender through an inbound relay", kRelay, SpoofCheck(Relay(MailRelay::INBOUND, true)),
       "<boss@example.com>", nullptr,
       "553 The sender must not be from a protected domain as the sender's IP is in the Inbound Mail Relay list.",
       Ending::Open, -1},
      {"protected-domain sender through an outbound relay", kRelay, SpoofCheck(Relay(MailRelay::OUTBOUND, true)),
       "<boss@example.com>", nullptr, "250 <boss@example.com> Sender OK", Ending::Open, -1},
      {"outside sender through an outbound relay", kRelay, Relay(MailRelay::OUTBOUND, true), "<s@example.org>",
       nullptr, "553 The sender must be from a protected domain as it's IP is in the Outbound Mail Relay list.",
       Ending::Open, -1},
      {"null sender through an outbound relay", kRelay, Relay(MailRelay::OUTBOUND, true), "<>", nullptr,
       "250 <> Sender OK", Ending::Open, -1},
      {"outside sender through a two-way relay", kRelay, Relay(MailRelay::INBOUND_OUTBOUND, true), "<s@example.org>",
       nullptr, "250 <s@example.org> Sender OK", Ending::Open, -1},
      {"outside sender through an open relay", kRelay, Relay(MailRelay::OPEN_RELAY, true), "<s@example.org>", nullptr,
       "250 <s@example.org> Sender OK", Ending::Open, -1},
  };
  // Each row connects anew under the configuration it publishes, and SCOPED_TRACE names the row
  // that fails.
  for (const Row& row : rows) Check(row);
}

// A blacklist refusal leaves the session quit-only but makes no denied record. The rows show that
// matching ignores case, that a leading dot reaches sub-domains, that an address entry matches
// only that address, and that SENDER or BOTH exclusions and a trusted open relay let the sender
// through.
TEST_F(PolicyVerdicts, BlacklistedSenders) {
  // mx.test is the server name the harness sessions greet with.
  const char* refused = "551 mx.test is configured to reject email from your domain.";
  const Row rows[] = {
      {"sender of a listed domain", kUnknown, Blacklist(L"spam.test"), "<x@spam.test>", nullptr, refused,
       Ending::QuitOnly, -1},
      {"sender in a sub-domain of a dotted entry", kUnknown, Blacklist(L".spam.test"), "<x@a.spam.test>", nullptr,
       refused, Ending::QuitOnly, -1},
      {"listed address, other case", kUnknown, Blacklist(L"x@spam.test"), "<X@Spam.TEST>", nullptr, refused,
       Ending::QuitOnly, -1},
      {"other address of a listed address's domain", kUnknown, Blacklist(L"x@spam.test"), "<y@spam.test>", nullptr,
       "250 <y@spam.test> Sender OK", Ending::Open, -1},
      {"listed sender excluded as sender", kUnknown,
       Blacklist(L"spam.test", L"x@spam.test", BlackListExclusion::SENDER), "<x@spam.test>", nullptr,
       "250 <x@spam.test> Sender OK", Ending::Open, -1},
      {"listed sender excluded as sender and recipient", kUnknown,
       Blacklist(L"spam.test", L"x@spam.test", BlackListExclusion::BOTH), "<x@spam.test>", nullptr,
       "250 <x@spam.test> Sender OK", Ending::Open, -1},
      {"listed sender excluded as recipient only", kUnknown,
       Blacklist(L"spam.test", L"x@spam.test", BlackListExclusion::RECIPIENT), "<x@spam.test>", nullptr, refused,
       Ending::QuitOnly, -1},
      {"listed sender through a trusted open relay", kRelay,
       Blacklist(L"spam.test", nullptr, BlackListExclusion::BOTH, Relay(MailRelay::OPEN_RELAY, true)),
       "<x@spam.test>", nullptr, "250 <x@spam.test> Sender OK", Ending::Open, -1},
  };
  for (const Row& row : rows) Check(row);
}

// A relay-direction refusal makes record 8 and keeps the session open. A blacklisted recipient is
// refused with no record, unless a RECIPIENT exclusion or a trusted open relay lets it through.
TEST_F(PolicyVerdicts, RelayRefusalsOfRecipients) {
  // The reply names the sender, the peer address kUnknown and the refused recipient.
  const char* listed = "551 Denied Relay from <s@example.org> from host 192.0.2.2 to <bad@example.com> "
                       "(Recipient in disallow relay list).";
  const Row rows[] = {
      {"neither side protected", kUnknown, Nothing(), "<s@example.org>", "<x@other.org>",
       "551 This is not a relay host - mail must be to or from host domain.", Ending::Open, 8},
      {"outside recipient of a protected sender from an unknown peer", kUnknown, Nothing(), "<boss@example.com>",
       "<x@other.org>",
       "551 The recipient must be to a protected domain as the sender's IP is in the Inbound Mail Relay list.",
       Ending::Open, 8},
      {"outside recipient through an inbound relay", kRelay, Relay(MailRelay::INBOUND, true), "<boss@example.com>",
       "<x@other.org>",
       "551 The recipient must be to a protected domain as the sender's IP is in the Inbound Mail Relay list.",
       Ending::Open, 8},
      {"protected recipient through an outbound relay", kRelay, Relay(MailRelay::OUTBOUND, true),
       "<boss@example.com>", "<a@example.com>",
       "551 The recipient must not be to a protected domain as the sender's IP is in the Outbound Mail Relay "
       "list.",
       Ending::Open, 8},
      {"outside recipient through an outbound relay", kRelay, Relay(MailRelay::OUTBOUND, true), "<boss@example.com>",
       "<x@other.org>", "250 <x@other.org> Recipient OK", Ending::Open, -1},
      {"listed recipient", kUnknown, Blacklist(L"bad@example.com"), "<s@example.org>", "<bad@example.com>", listed,
       Ending::Open, -1},
      {"listed recipient excluded as recipient", kUnknown,
       Blacklist(L"bad@example.com", L"bad@example.com", BlackListExclusion::RECIPIENT), "<s@example.org>",
       "<bad@example.com>", "250 <bad@example.com> Recipient OK", Ending::Open, -1},
      {"listed recipient excluded as sender only", kUnknown,
       Blacklist(L"bad@example.com", L"bad@example.com", BlackListExclusion::SENDER), "<s@example.org>",
       "<bad@example.com>", listed, Ending::Open, -1},
      {"listed recipient through a trusted open relay", kRelay,
       Blacklist(L"bad@example.com", nullptr, BlackListExclusion::BOTH, Relay(MailRelay::OPEN_RELAY, true)),
       "<s@example.org>", "<bad@example.com>", "250 <bad@example.com> Recipient OK", Ending::Open, -1},
      {"null recipient", kUnknown, Nothing(), "<s@example.org>", "<>", "501 Address Syntax Error in <>", Ending::Open,
       -1},
  };
  for (const Row& row : rows) Check(row);
}

// The 421 closes the session and makes record 8. It is not sent on port 465 or when TLS is
// unavailable. A relay that requires TLS is refused whether trusted or not, while a TLS-list
// sender coming through a trusted relay is accepted.
TEST_F(PolicyVerdicts, TlsRequiredByTheRelayOrTheSenderDomain) {
  const char* refused =
      "421 mx.test has refused your connection because your server did not participate in the TLS protocol "
      "conversation.";
  // These rows fill every member, because port and tlsAvailable follow `before`.
  const Row rows[] = {
      {"relay requiring TLS", kRelay, Relay(MailRelay::INBOUND, true, true), "<s@example.org>", nullptr, refused,
       Ending::Closed, 8, "", 25, true},
      {"relay requiring TLS, untrusted", kRelay, Relay(MailRelay::INBOUND, false, true), "<s@example.org>", nullptr,
       refused, Ending::Closed, 8, "", 25, true},
      {"relay requiring TLS on the implicit-TLS port", kRelay, Relay(MailRelay::INBOUND, true, true),
       "<s@example.org>", nullptr, "250 <s@example.org> Sender OK", Ending::Open, -1, "", 465, true},
      {"relay requiring TLS, no certificate loaded", kRelay, Relay(MailRelay::INBOUND, true, true), "<s@example.org>",
       nullptr, "250 <s@example.org> Sender OK", Ending::Open, -1, "", 25, false},
      {"relay not requiring TLS", kRelay, Relay(MailRelay::INBOUND, true, false), "<s@example.org>", nullptr,
       "250 <s@example.org> Sender OK", Ending::Open, -1, "", 25, true},
      {"sender domain on the TLS list", kUnknown, TlsDomain(L"secure.test"), "<s@secure.test>", nullptr, refused,
       Ending::Closed, 8, "", 25, true},
      {"sender in a sub-domain of a TLS-list domain", kUnknown, TlsDomain(L"secure.test"), "<s@mx.Secure.test>",
       nullptr, refused, Ending::Closed, 8, "", 25, true},
      {"sender outside the TLS list", kUnknown, TlsDomain(L"secure.test"), "<s@insecure.test>", nullptr,
       "250 <s@insecure.test> Sender OK", Ending::Open, -1, "", 25, true},
      {"TLS-list sender through a trusted relay", kRelay,
       TlsDomain(L"secure.test", Relay(MailRelay::INBOUND, true)), "<s@secure.test>", nullptr,
       "250 <s@secure.test> Sender OK", Ending::Open, -1, "", 25, true},
      {"TLS-list sender on the implicit-TLS port", kUnknown, TlsDomain(L"secure.test"), "<s@secure.test>", nullptr,
       "250 <s@secure.test> Sender OK", Ending::Open, -1, "", 465, true},
  };
  // The rows run one after another in the same fixture, and TearDown resets TLS availability only
  // once, at the end.
  for (const Row& row : rows) Check(row);
}

}  // namespace
