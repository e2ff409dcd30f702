// SMTP AUTH: the HMAC-MD5 of CRAM-MD5 against RFC 2104's vectors, the strict Base64 reading, every mechanism
// against configured users, the one attempt limit on every mechanism and path, and the lines the logs show.
#include <gtest/gtest.h>
#include <openssl/hmac.h>

#include <cstdio>
#include <string>
#include <vector>

#include "family/sysconfig/AuthenticatedUser.h"
#include "receiveservice/CSMTPAuthentication.h"
#include "receiveservice/HMAC_MD5.h"
#include "receiveservice/amSMTP_Command.h"
#include "receiveservice/amSMTP_CommandParser_State_ProcessAuthentication.h"
#include "receiveservice/tests/SessionTestSupport.h"

namespace {

using sessiontest::MakeSnapshot;
using sessiontest::OfflineSession;
using Auth = CSMTPAuthentication;

std::string Hex(const unsigned char* bytes, size_t length) {
  std::string text;
  char pair[3];
  for (size_t i = 0; i < length; ++i) {
    std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
    text += pair;
  }
  return text;
}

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
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    const Case& c = cases[i];
    unsigned char digest[16];
    HMAC_MD5(reinterpret_cast<const unsigned char*>(c.key.data()), c.key.size(),
             reinterpret_cast<const unsigned char*>(c.text.data()), c.text.size(), digest);
    // OpenSSL's HMAC is the second witness, for the case without a published digest too.
    unsigned char oracle[16];
    unsigned length = 0;
    HMAC(EVP_md5(), c.key.data(), static_cast<int>(c.key.size()), reinterpret_cast<const unsigned char*>(c.text.data()),
         c.text.size(), oracle, &length);
    EXPECT_EQ(Hex(digest, 16), Hex(oracle, 16)) << i;
    if (c.digest != nullptr) {
      EXPECT_EQ(Hex(digest, 16), c.digest) << i;
    }
  }
}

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
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(Auth::DecodeBase64Strict(c.text, out), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(out, c.bytes) << c.text;
    }
  }
  std::string out;
  ASSERT_TRUE(Auth::DecodeBase64Strict("AGFsaWNlAHNlY3JldA==", out));
  EXPECT_EQ(out, std::string("\0alice\0secret", 13));
  EXPECT_EQ(Auth::EncodeBase64(std::string(300, 'x')).find_first_of("\r\n\t"), std::string::npos);
}

TEST(AuthChallenge, FileTimeWordsAreSignedAndTheHostNamed) {
  EXPECT_EQ(Auth::FormatChallenge(0x01DC6F1280000000ULL, "mx.test"), "<31223570.-2147483648@mx.test>");
  EXPECT_EQ(Auth::FormatChallenge(0x0000000100000001ULL, "h"), "<1.1@h>");
  std::string decoded;
  Auth mechanisms;
  ASSERT_TRUE(Auth::DecodeBase64Strict(std::string(mechanisms.GetChallenge().View()), decoded));
  EXPECT_EQ(decoded.front(), '<');
  EXPECT_EQ(decoded.back(), '>');
}

// A session with AUTH on, every mechanism on, and the user alice with the password "Secret".
class AuthSession : public ::testing::Test {
 protected:
  void Open(const wchar_t* peer = L"127.0.0.2") {
    auto snapshot = MakeSnapshot();
    snapshot->config.setIsAuthEnabled(true);
    snapshot->config.setIsAuthLoginEnabled(true);
    snapshot->config.setIsAuthPlainEnabled(true);
    snapshot->config.setIsAuthCRAMMD5Enabled(true);
    snapshot->config.setAuthenticatedUsers({AuthenticatedUser(L"alice", L"Secret")});
    session_ = std::make_unique<OfflineSession>(snapshot, peer);
    session_->Data().allowedCommands |= amSMTP_Command::kAUTH | amSMTP_Command::kMAIL;
  }

  // One line through the state the session is in: the authentication state when AUTH registered it.
  std::string Line(const std::string& line) {
    amSMTP_CommandParser& parser = session_->Parser();
    std::unique_ptr<amSMTP_CommandParser_State> state = parser.TakeNextState();
    if (!state) return session_->Feed(line + "\r\n");
    parser.GetInput().Append(line.data(), static_cast<int>(line.size()));
    parser.GetInput().Append("\r\n", 2);
    amSMTP_ResponseList queue;
    state->ParseLines(parser.GetInput(), queue, &session_->Connection());
    std::string out;
    for (auto& reply : queue) out += sessiontest::Wire(*reply);
    return out;
  }

  bool InAuthentication() { return session_->Parser().HasNextState(); }

  std::string CramResponse(const std::string& challengeReply, const std::string& user, const std::string& password) {
    std::string challenge;
    EXPECT_TRUE(Auth::DecodeBase64Strict(challengeReply.substr(4, challengeReply.size() - 6), challenge));
    unsigned char digest[16];
    unsigned length = 0;
    HMAC(EVP_md5(), password.data(), static_cast<int>(password.size()),
         reinterpret_cast<const unsigned char*>(challenge.data()), challenge.size(), digest, &length);
    return Auth::EncodeBase64(user + " " + Hex(digest, 16));
  }

  std::unique_ptr<OfflineSession> session_;
};

const std::string kPlainGood = Auth::EncodeBase64(std::string("\0alice\0secret", 13));  // letter case aside
const std::string kPlainBad = Auth::EncodeBase64(std::string("\0alice\0wrong", 12));

TEST_F(AuthSession, EveryMechanismAuthenticatesAConfiguredUser) {
  Open();
  EXPECT_EQ(Line("AUTH PLAIN " + kPlainGood), "235 alice relaying authenticated\r\n");
  EXPECT_TRUE(session_->Connection().GetGuard().isSessionAuthenticated());

  Open();
  EXPECT_EQ(Line("AUTH PLAIN"), "334 \r\n");
  EXPECT_EQ(Line(kPlainGood), "235 alice relaying authenticated\r\n");

  Open();
  EXPECT_EQ(Line("auth login"), "334 VXNlcm5hbWU6\r\n");
  EXPECT_EQ(Line(Auth::EncodeBase64("alice")), "334 UGFzc3dvcmQ6\r\n");
  EXPECT_EQ(Line(Auth::EncodeBase64("SECRET")), "235 alice relaying authenticated\r\n");
  EXPECT_FALSE(InAuthentication());

  Open();
  EXPECT_EQ(Line("AUTH LOGIN " + Auth::EncodeBase64("alice")), "334 UGFzc3dvcmQ6\r\n");
  EXPECT_EQ(Line(Auth::EncodeBase64("Secret")), "235 alice relaying authenticated\r\n");

  Open();
  const std::string challenge = Line("AUTH CRAM-MD5");
  ASSERT_EQ(challenge.substr(0, 4), "334 ");
  EXPECT_EQ(Line(CramResponse(challenge, "alice", "Secret")), "235 alice relaying authenticated\r\n");
}

TEST_F(AuthSession, WrongCredentialsAndForms) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    const char* last;
  } cases[] = {
      {"PLAIN wrong password", {"AUTH PLAIN " + kPlainBad}, "535 authentication failed - incorrect username/password\r\n"},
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
  for (const Case& c : cases) {
    Open();
    std::string reply;
    for (const std::string& line : c.lines) reply = Line(line);
    EXPECT_EQ(reply, c.last) << c.name;
    EXPECT_FALSE(session_->Connection().GetGuard().isSessionAuthenticated()) << c.name;
  }
}

TEST_F(AuthSession, OverlongLinesAreRefusedBeforeAnyDecoding) {
  const std::string longResponse = Auth::EncodeBase64(std::string(1, '\0') + "alice" + std::string(1, '\0') +
                                                      std::string(600, 's'));
  Open();
  EXPECT_EQ(Line("AUTH PLAIN " + longResponse), "500 SMTP Command string is overlength\r\n");
  EXPECT_FALSE(session_->Connection().GetGuard().isSessionAuthenticated());
  Open();
  EXPECT_EQ(Line("AUTH LOGIN"), "334 VXNlcm5hbWU6\r\n");
  EXPECT_EQ(Line(longResponse), "500 SMTP Command string is overlength\r\n");
  EXPECT_FALSE(InAuthentication());
  // A fresh AUTH starts a fresh exchange: nothing of the refused one is left in it.
  EXPECT_EQ(Line("AUTH PLAIN " + kPlainGood), "235 alice relaying authenticated\r\n");
  // Long but within a line: decoded like any other.
  std::string decoded;
  EXPECT_TRUE(Auth::DecodeBase64Strict(Auth::EncodeBase64(std::string(3000, 'z')), decoded));
  EXPECT_EQ(decoded, std::string(3000, 'z'));
}

TEST_F(AuthSession, CramMd5AnswerMustBeExactlyTheCanonicalOne) {
  Open();
  std::string challenge = Line("AUTH CRAM-MD5");
  std::string answer = CramResponse(challenge, "alice", "Secret");
  std::string decoded;
  ASSERT_TRUE(Auth::DecodeBase64Strict(answer, decoded));
  for (char& c : decoded) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  decoded.replace(0, 5, "alice");
  EXPECT_EQ(Line(Auth::EncodeBase64(decoded)), "535 authentication failed - incorrect username/password\r\n")
      << "upper-case hex digits";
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
  for (size_t w = 0; w < ways.size(); ++w) {
    Open();
    std::string reply;
    for (int attempt = 1; attempt <= 3; ++attempt) {
      for (const std::string& line : ways[w]) reply = Line(line);
      if (attempt < 3) {
        EXPECT_EQ(reply.substr(0, 4), "535 ") << "way " << w << " attempt " << attempt;
      }
    }
    EXPECT_EQ(reply, "534 Maximum AUTH attempts exceeded\r\n[close]") << "way " << w;
  }
  // Mixed mechanisms count together.
  Open();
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
    EXPECT_EQ(Line(c.line), "504 Command not recognized\r\n") << c.name;
  }
}

TEST_F(AuthSession, CredentialsNeverReachTheLogs) {
  Open();
  Line("AUTH PLAIN " + kPlainGood);
  EXPECT_EQ(session_->Data().currentLine, L"AUTH PLAIN ***");
  Open();
  Line("AUTH LOGIN " + Auth::EncodeBase64("alice"));
  EXPECT_EQ(session_->Data().currentLine, L"AUTH LOGIN ***");
  Line(Auth::EncodeBase64("Secret"));
  EXPECT_EQ(session_->Data().currentLine, L"***");
  Open();
  Line("AUTH CRAM-MD5");
  EXPECT_EQ(session_->Data().currentLine, L"AUTH CRAM-MD5");
}

}  // namespace
