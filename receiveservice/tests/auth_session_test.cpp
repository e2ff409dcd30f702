// SMTP AUTH: the HMAC-MD5 of CRAM-MD5 against RFC 2104's vectors, the strict Base64 reading, every mechanism
// against configured users, the one attempt limit on every mechanism and path, the failures of an address
// over all its sessions, cancelling, AUTH refused where TLS is required, and the lines the logs show.
#include <gtest/gtest.h>
#include <openssl/hmac.h>

#include <cstdio>
#include <string>
#include <vector>

#include "family/sysconfig/AuthenticatedUser.h"
#include "family/sysconfig/MailRelay.h"
#include "receiveservice/smtp/CSMTPAuthentication.h"
#include "receiveservice/smtp/HMAC_MD5.h"
#include "receiveservice/smtp/amAuthFailureTable.h"
#include "receiveservice/smtp/amSMTP_Command.h"
#include "receiveservice/smtp/amSMTP_CommandParser_State_ProcessAuthentication.h"
#include "receiveservice/tests/SessionTestSupport.h"

namespace {

using sessiontest::MakeSnapshot;
using sessiontest::OfflineSession;
using Auth = CSMTPAuthentication;

// Renders bytes as lower-case hex, two digits per byte. `pair` holds two digits and the
// terminator, so snprintf never cuts a byte short: {0x0b, 0xaa} gives "0baa". Lower case matters
// because CramResponse builds CRAM-MD5 answers with it, and the server accepts only that form.
std::string Hex(const unsigned char* bytes, size_t length) {
  std::string text;
  char pair[3];
  for (size_t i = 0; i < length; ++i) {
    std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
    text += pair;
  }
  return text;
}

// Checks the project's HMAC_MD5 against OpenSSL's HMAC for every case, and also against the listed
// hex digest where one is given. The 64-byte key sits on the block boundary: a key that long is
// used as it is, not hashed first.
TEST(HmacMd5, Rfc2104AndRfc2202Vectors) {
  struct Case {
    std::string key;
    std::string text;
    const char* digest;
  } cases[] = {
      {std::string(16, '\x0b'), "Hi There", "9294727a3638bb1c13f48ef8158bfc9d"},
      {"Jefe", "what do ya want for nothing?", "750c783e6ab0b503eaa86e310a5db738"},
      {std::string(16, '\xaa'), std::string(50, '\xdd'), "56be34521d144c88dbb8c733f0e8b3f6"},
      // A key longer than the 64-byte block is hashed first.
      {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
      {std::string(64, 'k'), "", nullptr},  // a key of exactly one block
  };
  // An index loop rather than range-for, so each failing expectation can name its case by index.
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    const Case& c = cases[i];
    unsigned char digest[16];
    HMAC_MD5(reinterpret_cast<const unsigned char*>(c.key.data()), c.key.size(),
             reinterpret_cast<const unsigned char*>(c.text.data()), c.text.size(), digest);
    // OpenSSL's HMAC is the second witness, for the case without a published digest too.
    unsigned char oracle[16];
    // OpenSSL writes the digest size into `length`. It is not checked; both sides are compared as
    // 16 bytes.
    unsigned length = 0;
    HMAC(EVP_md5(), c.key.data(), static_cast<int>(c.key.size()), reinterpret_cast<const unsigned char*>(c.text.data()),
         c.text.size(), oracle, &length);
    // Hex text rather than raw bytes, so a mismatch prints readable digests.
    EXPECT_EQ(Hex(digest, 16), Hex(oracle, 16)) << i;
    if (c.digest != nullptr) {
      EXPECT_EQ(Hex(digest, 16), c.digest) << i;
    }
  }
}

// Each case either decodes to `bytes` or is refused; `bytes` is compared only when `ok` is true.
// Refusals cover a length that is not a multiple of 4, padding that is misplaced or excessive,
// whitespace, characters outside the standard alphabet such as '-', and leftover bits that are
// non-zero, as in "YR==".
TEST(AuthBase64, StrictDecodeTable) {
  struct Case {
    const char* text;
    bool ok;
    const char* bytes;
  } cases[] = {
      {"", true, ""},
      {"YQ==", true, "a"},
      {"YWI=", true, "ab"},
      {"YWJj", true, "abc"},
      {"YQ", false, ""},          // length not a multiple of 4
      {"YWJ", false, ""},
      {"YQ=", false, ""},
      {"Y===", false, ""},        // too much padding
      {"YQ==YQ==", false, ""},    // padding before the end
      {"YW=j", false, ""},
      {"YW*j", false, ""},        // outside the alphabet
      {"YWJj\r", false, ""},
      {" YWJ", false, ""},
      {"YR==", false, ""},        // bits left over: not the encoding of any bytes
      {"YWJ-", false, ""},        // the URL alphabet is not ours
  };
  // The case text is streamed with each expectation, so a failure names the input that broke.
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(Auth::DecodeBase64Strict(c.text, out), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(out, c.bytes) << c.text;
    }
  }
  // A PLAIN-shaped payload with NUL separators. The 13-byte std::string constructor is needed,
  // because a plain literal would end at the first NUL.
  std::string out;
  ASSERT_TRUE(Auth::DecodeBase64Strict("AGFsaWNlAHNlY3JldA==", out));
  EXPECT_EQ(out, std::string("\0alice\0secret", 13));
  // 300 input bytes encode to 400 characters. They must stay free of CR, LF and tab, since the
  // encoding travels inside a single SMTP line.
  EXPECT_EQ(Auth::EncodeBase64(std::string(300, 'x')).find_first_of("\r\n\t"), std::string::npos);
}

TEST(AuthChallenge, FileTimeWordsAreSignedAndTheHostNamed) {
  // FormatChallenge prints the high 32-bit word, a dot, then the low word, each as a signed
  // decimal. Here 0x01DC6F12 is 31223570, and 0x80000000 read as signed is -2147483648. The second
  // case gives "1.1". The result is wrapped in angle brackets with "@host".
  EXPECT_EQ(Auth::FormatChallenge(0x01DC6F1280000000ULL, "mx.test"), "<31223570.-2147483648@mx.test>");
  EXPECT_EQ(Auth::FormatChallenge(0x0000000100000001ULL, "h"), "<1.1@h>");
  std::string decoded;
  Auth mechanisms;
  // A freshly built CSMTPAuthentication already holds a Base64 challenge. It must pass the strict
  // decoder and keep the angle-bracket form.
  ASSERT_TRUE(Auth::DecodeBase64Strict(std::string(mechanisms.GetChallenge().View()), decoded));
  EXPECT_EQ(decoded.front(), '<');
  EXPECT_EQ(decoded.back(), '>');
}

// A session with AUTH on, every mechanism on, and the user alice with the password "Secret".
class AuthSession : public ::testing::Test {
 protected:
  // `tlsRelay`: the peer is a trusted mail relay whose entry requires TLS. The failures of every address
  // start from nothing unless `keepFailures`.
  void Open(const wchar_t* peer = L"127.0.0.2", bool tlsRelay = false, bool keepFailures = false) {
    // Amount of state shared across sessions: the failure table is process-wide. Clearing it by
    // default keeps each Open apart from earlier failures; `keepFailures` carries counts across
    // sessions to reach the per-address limit.
    if (!keepFailures) amAuthFailureTable::Instance().Clear();
    auto snapshot = MakeSnapshot();
    if (tlsRelay) {
      // The relay entry covers exactly `peer`. NoAuthBeforeTlsWhereTheRelayRequiresIt relies on it
      // to make the guard report TLS as required.
      snapshot->config.setMailRelays({MailRelay(IPAddressRange(peer), L"relay.test", MailRelay::INBOUND, true, true)});
    }
    snapshot->config.setIsAuthEnabled(true);
    snapshot->config.setIsAuthLoginEnabled(true);
    snapshot->config.setIsAuthPlainEnabled(true);
    snapshot->config.setIsAuthCRAMMD5Enabled(true);
    snapshot->config.setAuthenticatedUsers({AuthenticatedUser(L"alice", L"Secret")});
    // OfflineSession makes the snapshot current before it builds the connection, so the connection
    // sees these AUTH settings.
    session_ = std::make_unique<OfflineSession>(snapshot, peer);
    // Opens AUTH and MAIL in the sequence check directly, with no EHLO first.
    session_->Data().allowedCommands |= amSMTP_Command::kAUTH | amSMTP_Command::kMAIL;
  }

  // One line through the state the session is in: the authentication state when AUTH registered it.
  std::string Line(const std::string& line) {
    // Routes one line either to the pending authentication state or, when none is pending, through
    // a fresh command-waiting state via Feed.
    amSMTP_CommandParser& parser = session_->Parser();
    // TakeNextState removes the pending state. A LOGIN exchange still answers its next line after
    // this, so a state that wants more input must register itself again while it parses.
    std::unique_ptr<amSMTP_CommandParser_State> state = parser.TakeNextState();
    if (!state) return session_->Feed(line + "\r\n");
    // Line and CR LF are appended to the parser's shared input buffer, behind any bytes earlier
    // passes left unconsumed.
    parser.GetInput().Append(line.data(), static_cast<int>(line.size()));
    parser.GetInput().Append("\r\n", 2);
    amSMTP_ResponseList queue;
    // Replies go to a local queue and are rendered with Wire, so a reply that ends the session
    // carries "[close]" or "[hang up]".
    state->ParseLines(parser.GetInput(), queue, &session_->Connection());
    std::string out;
    for (auto& reply : queue) out += sessiontest::Wire(*reply);
    return out;
  }

  // True while an exchange waits for another client line, meaning a next state is registered and
  // not yet taken.
  bool InAuthentication() { return session_->Parser().HasNextState(); }

  // Builds a client's CRAM-MD5 answer. It decodes the challenge, keys HMAC-MD5 with the password
  // as given, and Base64-encodes "user <lower-case hex>".
  std::string CramResponse(const std::string& challengeReply, const std::string& user, const std::string& password) {
    std::string challenge;
    // Strips the "334 " prefix and the trailing CR LF. For "334 abcd\r\n" (10 bytes), substr(4, 4)
    // yields "abcd".
    EXPECT_TRUE(Auth::DecodeBase64Strict(challengeReply.substr(4, challengeReply.size() - 6), challenge));
    unsigned char digest[16];
    unsigned length = 0;
    HMAC(EVP_md5(), password.data(), static_cast<int>(password.size()),
         reinterpret_cast<const unsigned char*>(challenge.data()), challenge.size(), digest, &length);
    return Auth::EncodeBase64(user + " " + Hex(digest, 16));
  }

  std::unique_ptr<OfflineSession> session_;
};

// PLAIN responses with an empty authorisation identity. Lengths are given explicitly because of
// the embedded NULs: 1+5+1+6 = 13 and 1+5+1+5 = 12.
const std::string kPlainGood = Auth::EncodeBase64(std::string("\0alice\0Secret", 13));
const std::string kPlainBad = Auth::EncodeBase64(std::string("\0alice\0wrong", 12));

// Every Open builds a new session, so each form starts unauthenticated with no pending exchange.
TEST_F(AuthSession, EveryMechanismAuthenticatesAConfiguredUser) {
  Open();
  EXPECT_EQ(Line("AUTH PLAIN " + kPlainGood), "235 alice relaying authenticated\r\n");
  EXPECT_TRUE(session_->Connection().GetGuard().isSessionAuthenticated());

  Open();
  // PLAIN without an initial response gets an empty 334 prompt, and the next line carries the
  // credentials.
  EXPECT_EQ(Line("AUTH PLAIN"), "334 \r\n");
  EXPECT_EQ(Line(kPlainGood), "235 alice relaying authenticated\r\n");

  Open();
  // The verb and mechanism are matched whatever their case. The 334 prompt texts are compared byte
  // for byte.
  EXPECT_EQ(Line("auth login"), "334 VXNlcm5hbWU6\r\n");
  EXPECT_EQ(Line(Auth::EncodeBase64("alice")), "334 UGFzc3dvcmQ6\r\n");
  EXPECT_EQ(Line(Auth::EncodeBase64("Secret")), "235 alice relaying authenticated\r\n");
  // A finished exchange leaves no state behind.
  EXPECT_FALSE(InAuthentication());

  Open();
  EXPECT_EQ(Line("AUTH LOGIN " + Auth::EncodeBase64("alice")), "334 UGFzc3dvcmQ6\r\n");
  EXPECT_EQ(Line(Auth::EncodeBase64("Secret")), "235 alice relaying authenticated\r\n");

  Open();
  const std::string challenge = Line("AUTH CRAM-MD5");
  ASSERT_EQ(challenge.substr(0, 4), "334 ");
  EXPECT_EQ(Line(CramResponse(challenge, "alice", "Secret")), "235 alice relaying authenticated\r\n");
}

// Only the last reply of each case is checked, and the guard must never mark the session
// authenticated. An authorisation identity before the first NUL is refused as garbled data, not as
// wrong credentials. An unknown mechanism gets 504, and so does a name that merely starts with a
// known one.
TEST_F(AuthSession, WrongCredentialsAndForms) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    const char* last;
  } cases[] = {
      {"PLAIN wrong password", {"AUTH PLAIN " + kPlainBad}, "535 authentication failed - incorrect username/password\r\n"},
      // Passwords are compared exactly: letter case is part of the secret.
      {"PLAIN password in other case", {"AUTH PLAIN " + Auth::EncodeBase64(std::string("\0alice\0secret", 13))},
       "535 authentication failed - incorrect username/password\r\n"},
      {"LOGIN password in other case", {"AUTH LOGIN", Auth::EncodeBase64("alice"), Auth::EncodeBase64("SECRET")},
       "535 authentication failed - incorrect username/password\r\n"},
      {"PLAIN password with a prefix of the right one", {"AUTH PLAIN " + Auth::EncodeBase64(std::string("\0alice\0Secre", 12))},
       "535 authentication failed - incorrect username/password\r\n"},
      {"PLAIN user in other case", {"AUTH PLAIN " + Auth::EncodeBase64(std::string("\0ALICE\0Secret", 13))},
       "535 authentication failed - incorrect username/password\r\n"},
      {"PLAIN with an authorisation identity", {"AUTH PLAIN " + Auth::EncodeBase64(std::string("alice\0alice\0Secret", 18))},
       "535 authentication failed - garbled Base64 data\r\n"},
      {"PLAIN bad Base64", {"AUTH PLAIN AGFsaWNlAHNlY3JldA="}, "535 authentication failed - garbled Base64 data\r\n"},
      {"PLAIN empty response", {"AUTH PLAIN", ""}, "535 authentication failed - garbled Base64 data\r\n"},
      {"LOGIN garbled user", {"AUTH LOGIN", "a*b=", "c2VjcmV0"}, "535 authentication failed - garbled Base64 data\r\n"},
      {"LOGIN wrong password", {"AUTH LOGIN", Auth::EncodeBase64("alice"), Auth::EncodeBase64("nope")},
       "535 authentication failed - incorrect username/password\r\n"},
      {"CRAM-MD5 unknown user", {"AUTH CRAM-MD5", Auth::EncodeBase64("bob 00112233445566778899aabbccddeeff")},
       "535 authentication failed - incorrect username/password\r\n"},
      {"LOGINX", {"AUTH LOGINX"}, "504 Command not recognized\r\n"},
      {"unknown mechanism", {"AUTH GSSAPI"}, "504 Command not recognized\r\n"},
  };
  // A new session and a cleared table per case, so the failures of earlier cases never reach the
  // attempt limit.
  for (const Case& c : cases) {
    Open();
    std::string reply;
    // Intermediate replies are dropped; only the one to the last line is kept.
    for (const std::string& line : c.lines) reply = Line(line);
    EXPECT_EQ(reply, c.last) << c.name;
    EXPECT_FALSE(session_->Connection().GetGuard().isSessionAuthenticated()) << c.name;
  }
}

// 607 bytes of credentials encode to 812 characters. That is too long for a command or exchange
// line, so the line is refused with 500 before any Base64 decoding.
TEST_F(AuthSession, OverlongLinesAreRefusedBeforeAnyDecoding) {
  const std::string longResponse = Auth::EncodeBase64(std::string(1, '\0') + "alice" + std::string(1, '\0') +
                                                      std::string(600, 's'));
  Open();
  EXPECT_EQ(Line("AUTH PLAIN " + longResponse), "500 SMTP Command string is overlength\r\n");
  EXPECT_FALSE(session_->Connection().GetGuard().isSessionAuthenticated());
  Open();
  EXPECT_EQ(Line("AUTH LOGIN"), "334 VXNlcm5hbWU6\r\n");
  EXPECT_EQ(Line(longResponse), "500 SMTP Command string is overlength\r\n");
  // The refused line ends the LOGIN exchange; the AUTH PLAIN that follows is read as a new
  // command.
  EXPECT_FALSE(InAuthentication());
  // A fresh AUTH starts a fresh exchange: nothing of the refused one is left in it.
  EXPECT_EQ(Line("AUTH PLAIN " + kPlainGood), "235 alice relaying authenticated\r\n");
  // Long but within a line: decoded like any other.
  std::string decoded;
  // The decoder itself has no cap. 3000 bytes encode to 4000 characters and come back unchanged,
  // so the limit lies only in line handling.
  EXPECT_TRUE(Auth::DecodeBase64Strict(Auth::EncodeBase64(std::string(3000, 'z')), decoded));
  EXPECT_EQ(decoded, std::string(3000, 'z'));
}

// Upper-casing the whole answer and then writing "alice" back over its first five characters
// leaves only the hex digits upper-case. Their refusal shows the digest is compared exactly.
TEST_F(AuthSession, CramMd5AnswerMustBeExactlyTheCanonicalOne) {
  Open();
  std::string challenge = Line("AUTH CRAM-MD5");
  std::string answer = CramResponse(challenge, "alice", "Secret");
  std::string decoded;
  ASSERT_TRUE(Auth::DecodeBase64Strict(answer, decoded));
  // The cast to unsigned char keeps toupper defined for bytes above 0x7f.
  for (char& c : decoded) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  decoded.replace(0, 5, "alice");
  EXPECT_EQ(Line(Auth::EncodeBase64(decoded)), "535 authentication failed - incorrect username/password\r\n")
      << "upper-case hex digits";
  // A digest keyed with "secret", where "Secret" is stored, must fail too.
  Open();
  challenge = Line("AUTH CRAM-MD5");
  EXPECT_EQ(Line(CramResponse(challenge, "alice", "secret")),
            "535 authentication failed - incorrect username/password\r\n")
      << "CRAM-MD5 keys with the password exactly as stored";
}

TEST_F(AuthSession, OneAttemptLimitOnEveryMechanismForUnknownPeers) {
  // Each way of failing, three times from an unknown peer: the third ends in 534 and quit-only mode.
  const std::vector<std::vector<std::string>> ways = {
      {"AUTH PLAIN " + kPlainBad},
      {"AUTH PLAIN", kPlainBad},
      {"AUTH LOGIN", Auth::EncodeBase64("alice"), Auth::EncodeBase64("nope")},
      {"AUTH LOGIN " + Auth::EncodeBase64("alice"), Auth::EncodeBase64("nope")},
      {"AUTH CRAM-MD5", Auth::EncodeBase64("alice 00112233445566778899aabbccddeeff")},
  };
  // One session per way, so each way's three attempts count on their own.
  for (size_t w = 0; w < ways.size(); ++w) {
    Open();
    std::string reply;
    for (int attempt = 1; attempt <= 3; ++attempt) {
      for (const std::string& line : ways[w]) reply = Line(line);
      if (attempt < 3) {
        EXPECT_EQ(reply.substr(0, 4), "535 ") << "way " << w << " attempt " << attempt;
      }
    }
    // "[close]" comes from Wire and shows the 534 reply is a closing one.
    EXPECT_EQ(reply, "534 Maximum AUTH attempts exceeded\r\n[close]") << "way " << w;
  }
  // Mixed mechanisms count together.
  Open();
  // Failures of different mechanisms share one counter: PLAIN, then LOGIN over two lines, so the
  // third attempt, a PLAIN, gets 534.
  Line("AUTH PLAIN " + kPlainBad);
  Line("AUTH LOGIN " + Auth::EncodeBase64("alice"));
  Line(Auth::EncodeBase64("nope"));
  EXPECT_EQ(Line("AUTH PLAIN " + kPlainBad), "534 Maximum AUTH attempts exceeded\r\n[close]");
  // A trusted peer may retry without limit.
  Open(L"127.0.0.1");
  for (int attempt = 1; attempt <= 5; ++attempt) {
    EXPECT_EQ(Line("AUTH PLAIN " + kPlainBad).substr(0, 4), "535 ") << attempt;
  }
}

// Refuse(address, limit, now, first) decides from the failures inside the address's window.
// `first` reports whether this is the window's first refusal.
TEST(AuthFailureTable, LimitWindowAndBound) {
  amAuthFailureTable& table = amAuthFailureTable::Instance();
  table.Clear();
  const std::wstring guesser = L"192.0.2.1";
  bool first = true;
  // Checked before each AddFailure: with 0 to 8 failures recorded at 1000..1008, nothing is
  // refused yet.
  for (int failure = 0; failure < 9; ++failure) {
    EXPECT_FALSE(table.Refuse(guesser, 9, 1000, first)) << failure;
    table.AddFailure(guesser, 1000 + failure);
  }
  // At 1100 there are nine failures, so the address is refused, and `first` is set because this is
  // the first refusal.
  EXPECT_TRUE(table.Refuse(guesser, 9, 1100, first));
  EXPECT_TRUE(first) << "the first refusal of the window is the one that is logged";
  // 1599 still lies in the window that began at 1000. The second refusal clears `first`, and each
  // refusal adds to the count: 9 + 2 = 11.
  EXPECT_TRUE(table.Refuse(guesser, 9, 1599, first));
  EXPECT_FALSE(first);
  EXPECT_EQ(table.GetCount(guesser, 1599), 11) << "refusals are counted with the failures";
  EXPECT_FALSE(table.Refuse(L"192.0.2.2", 9, 1100, first)) << "another address";
  // The window runs from the first failure: once it has passed, the address starts afresh.
  EXPECT_FALSE(table.Refuse(guesser, 9, 1000 + amAuthFailureTable::kWindowSeconds, first));
  EXPECT_EQ(table.GetCount(guesser, 1000 + amAuthFailureTable::kWindowSeconds), 0);

  // Bounded: a flood of addresses pushes out the oldest window first, never past the bound.
  table.Clear();
  // Adds kMaxAddresses + 1 distinct addresses of the form 10.0.(i/256).(i%256). Only index 0 gets
  // time 1999, which makes it the oldest window. The last index shown, 4096, is 10.0.16.0.
  for (size_t i = 0; i <= amAuthFailureTable::kMaxAddresses; ++i) {
    table.AddFailure(L"10.0." + std::to_wstring(i / 256) + L"." + std::to_wstring(i % 256), i == 0 ? 1999 : 2000);
  }
  // One extra address was pushed out to keep the table within its bound.
  EXPECT_EQ(table.GetAddressCount(), amAuthFailureTable::kMaxAddresses);
  EXPECT_EQ(table.GetCount(L"10.0.0.0", 2000), 0) << "the oldest went";
  EXPECT_EQ(table.GetCount(L"10.0.0.1", 2000), 1);
  EXPECT_EQ(table.GetCount(L"10.0.16.0", 2000), 1) << "the newest stayed";
  // Cleared again so the process-wide table does not carry into other tests.
  table.Clear();
}

TEST_F(AuthSession, AnAddressThatFailsTooOftenIsRefusedInEverySession) {
  // Three sessions of three failures each (the third ends each session with 534): nine from one address.
  for (int session = 0; session < 3; ++session) {
    // keepFailures is true from the second session on, so three sessions of three failures add up
    // to nine for 127.0.0.2.
    Open(L"127.0.0.2", false, session > 0);
    for (int attempt = 0; attempt < 3; ++attempt) Line("AUTH PLAIN " + kPlainBad);
  }
  // A reconnect does not start afresh: every AUTH now gets 454, right credentials included, none read.
  Open(L"127.0.0.2", false, true);
  // Refused with 454 before the credentials are read, so even the right password fails. The
  // refusal is still counted.
  EXPECT_EQ(Line("AUTH PLAIN " + kPlainGood), "454 Temporary authentication failure\r\n");
  EXPECT_FALSE(session_->Connection().GetGuard().isSessionAuthenticated());
  EXPECT_EQ(Line("AUTH LOGIN"), "454 Temporary authentication failure\r\n");
  EXPECT_FALSE(InAuthentication());
  // 454 is temporary and does not close the session, unlike 534.
  EXPECT_EQ(Line("NOOP"), "250 OK\r\n") << "the session goes on";
  // 9 failures plus the two 454 refusals make 11.
  EXPECT_EQ(amAuthFailureTable::Instance().GetCount(L"127.0.0.2", amAuthFailureTable::Now()), 11);
  // An exchange already under way when the limit is reached is refused at its next line.
  Open(L"127.0.0.2", false, true);
  // The table is cleared and AUTH LOGIN starts an exchange. Nine failures are then added while it
  // waits for the user name.
  amAuthFailureTable::Instance().Clear();
  EXPECT_EQ(Line("AUTH LOGIN"), "334 VXNlcm5hbWU6\r\n");
  for (int failure = 0; failure < 9; ++failure) amAuthFailureTable::Instance().AddFailure(L"127.0.0.2", amAuthFailureTable::Now());
  // The pending exchange checks the address table at its next line, answers 454, and ends.
  EXPECT_EQ(Line(Auth::EncodeBase64("alice")), "454 Temporary authentication failure\r\n");
  EXPECT_FALSE(InAuthentication());
  // A trusted peer, which the per-session limit lets retry, is counted all the same.
  Open(L"127.0.0.1");
  std::string reply;
  // Open cleared the table. For the trusted peer, attempts 1 to 9 get 535 and record failures, and
  // the tenth meets nine failures and gets 454.
  for (int attempt = 1; attempt <= 10; ++attempt) reply = Line("AUTH PLAIN " + kPlainBad);
  EXPECT_EQ(reply, "454 Temporary authentication failure\r\n");
}

// At each stage, "*" ends the exchange with 501 and leaves no pending state. The next line is
// parsed as a command, and authAttempts stays at 0, so a later AUTH still succeeds.
TEST_F(AuthSession, StarCancelsTheExchangeAndTheNextLineIsACommand) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
  } cases[] = {
      {"LOGIN before the user name", {"AUTH LOGIN"}},
      {"LOGIN before the password", {"AUTH LOGIN", Auth::EncodeBase64("alice")}},
      {"LOGIN with an initial response", {"AUTH LOGIN " + Auth::EncodeBase64("alice")}},
      {"PLAIN without an initial response", {"AUTH PLAIN"}},
      {"CRAM-MD5", {"AUTH CRAM-MD5"}},
  };
  for (const Case& c : cases) {
    Open();
    // Each earlier line must produce a 334 prompt, so "*" always arrives in the middle of an
    // exchange.
    for (const std::string& line : c.lines) EXPECT_EQ(Line(line).substr(0, 4), "334 ") << c.name;
    EXPECT_EQ(Line("*"), "501 Authentication cancelled\r\n") << c.name;
    EXPECT_FALSE(InAuthentication()) << c.name;
    EXPECT_EQ(Line("NOOP"), "250 OK\r\n") << c.name << ": the line after the cancel is a command";
    EXPECT_EQ(session_->Data().authAttempts, 0) << c.name << ": a cancel is no failed attempt";
    EXPECT_EQ(Line("AUTH PLAIN " + kPlainGood), "235 alice relaying authenticated\r\n") << c.name;
  }
}

// After 235, any further AUTH gets 503 whatever the mechanism, and no exchange starts.
TEST_F(AuthSession, OneAuthenticationPerSession) {
  Open();
  EXPECT_EQ(Line("AUTH PLAIN " + kPlainGood), "235 alice relaying authenticated\r\n");
  EXPECT_EQ(Line("AUTH PLAIN " + kPlainGood), "503 Bad Sequence of Commands\r\n");
  EXPECT_EQ(Line("AUTH LOGIN"), "503 Bad Sequence of Commands\r\n");
  EXPECT_FALSE(InAuthentication());
}

TEST_F(AuthSession, NoAuthBeforeTlsWhereTheRelayRequiresIt) {
  Open(L"127.0.0.3", true);
  ASSERT_TRUE(session_->Connection().GetGuard().isTLSRequired());
  for (const char* line : {"AUTH PLAIN", "AUTH LOGIN", "AUTH CRAM-MD5"}) {
    // PLAIN carries an initial response, so its 538 cannot be the prompt for an empty one.
    EXPECT_EQ(Line(std::string(line) + (std::string(line) == "AUTH PLAIN" ? " " + kPlainGood : std::string())),
              "538 Encryption required for requested authentication mechanism\r\n")
        << line;
    EXPECT_FALSE(InAuthentication()) << line;
  }
  EXPECT_FALSE(session_->Connection().GetGuard().isSessionAuthenticated());
  // While TLS is required and not active, the EHLO reply leaves AUTH out.
  EXPECT_EQ(Line("EHLO client.test").find("AUTH"), std::string::npos) << "AUTH is not offered before TLS";
  EXPECT_EQ(Line("AUTH LOGIN"), "538 Encryption required for requested authentication mechanism\r\n");
  // The 538 answer clears STARTTLS from the allowed commands, and only the next EHLO sets it
  // again.
  EXPECT_EQ(session_->Data().allowedCommands & amSMTP_Command::kSTARTTLS, 0u) << "AUTH leads where EHLO over TLS does";
  Line("EHLO client.test");
  EXPECT_NE(session_->Data().allowedCommands & amSMTP_Command::kSTARTTLS, 0u) << "a new EHLO opens the way to TLS";
  // Once TLS runs, AUTH is offered and taken.
  session_->Data().tlsActive = true;
  // tlsActive is set directly, with no handshake. EHLO then lists the mechanisms as LOGIN, PLAIN,
  // CRAM-MD5, and PLAIN succeeds.
  EXPECT_NE(Line("EHLO client.test").find("AUTH LOGIN PLAIN CRAM-MD5"), std::string::npos);
  EXPECT_EQ(Line("AUTH PLAIN " + kPlainGood), "235 alice relaying authenticated\r\n");
}

// A pointer to a member setter chooses which switch each case turns off. AUTH off and a single
// mechanism off both give 504.
TEST_F(AuthSession, DisabledMechanismsAreNotRecognized) {
  struct Case {
    const char* name;
    void (ReceiveServiceConfig::*off)(bool);
    const char* line;
  } cases[] = {
      {"AUTH off", &ReceiveServiceConfig::setIsAuthEnabled, "AUTH PLAIN"},
      {"LOGIN off", &ReceiveServiceConfig::setIsAuthLoginEnabled, "AUTH LOGIN"},
      {"PLAIN off", &ReceiveServiceConfig::setIsAuthPlainEnabled, "AUTH PLAIN"},
      {"CRAM-MD5 off", &ReceiveServiceConfig::setIsAuthCRAMMD5Enabled, "AUTH CRAM-MD5"},
  };
  for (const Case& c : cases) {
    Open();
    (const_cast<ReceiveServiceConfig&>(session_->Connection().GetConfig()->config).*c.off)(false);
    // The setter ran through const_cast on the snapshot the open session holds. The 504 shows the
    // settings are read when the command is handled, not when the session opens.
    EXPECT_EQ(Line(c.line), "504 Command not recognized\r\n") << c.name;
  }
}

// currentLine holds the form of the line that is logged.
TEST_F(AuthSession, CredentialsNeverReachTheLogs) {
  Open();
  Line("AUTH PLAIN " + kPlainGood);
  // Whatever follows the mechanism name becomes "***".
  EXPECT_EQ(session_->Data().currentLine, L"AUTH PLAIN ***");
  Open();
  Line("AUTH LOGIN " + Auth::EncodeBase64("alice"));
  EXPECT_EQ(session_->Data().currentLine, L"AUTH LOGIN ***");
  Line(Auth::EncodeBase64("Secret"));
  // A LOGIN continuation line is masked in full.
  EXPECT_EQ(session_->Data().currentLine, L"***");
  Open();
  Line("AUTH CRAM-MD5");
  // CRAM-MD5 carries no argument, so its line is shown unchanged.
  EXPECT_EQ(session_->Data().currentLine, L"AUTH CRAM-MD5");
  // Whatever follows the verb is masked, whatever separates it: only a mechanism name alone after a blank
  // is shown.
  const struct {
    // `shown` is the logged form expected for each raw line.
    std::string line;
    const wchar_t* shown;
  } masked[] = {
      {"AUTH\tPLAIN " + kPlainGood, L"AUTH ***"},
      {"AUTH PLAIN\t" + kPlainGood, L"AUTH ***"},
      {"AUTH\t" + kPlainGood, L"AUTH ***"},
      {"auth  PLAIN " + kPlainGood, L"auth ***"},
      {" AUTH PLAIN " + kPlainGood, L"AUTH PLAIN ***"},
      {"AUTH " + kPlainGood, L"AUTH ***"},
      {"AUTH\v" + kPlainGood, L"AUTH ***"},
      {"AUTHPLAIN " + kPlainGood, L"AUTH ***"},
  };
  // A leading blank is dropped and the verb keeps its case. Only a single blank followed by a
  // known mechanism keeps the mechanism name; tabs, double blanks, a bare response or "AUTHPLAIN"
  // all leave "AUTH ***".
  for (const auto& c : masked) {
    Open();
    Line(c.line);
    EXPECT_EQ(session_->Data().currentLine, c.shown) << c.line;
  }
}

}  // namespace
