// The SMTP AUTH mechanisms; see the header.
#include "receiveservice/smtp/CSMTPAuthentication.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstdio>
#include <ctime>
#include <cstring>

#include "family/kyr/CUtils.h"
#include "family/sysconfig/AuthenticatedUser.h"
#include "family/textcodec/Base64.h"
#include "platform/win/CodePage.h"
#include "receiveservice/smtp/HMAC_MD5.h"

namespace {

// The reasons handed back in `out` on failure; on success `out` holds the user name instead.
const char kGarbled[] = "garbled Base64 data";
const char kIncorrect[] = "incorrect username/password";
// The standard Base64 alphabet, used by DecodeBase64Strict to refuse any other character.
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// The FILETIME value of the Unix epoch, so GetChallenge can turn clock_gettime seconds into 100-ns
// steps since 1601.
constexpr unsigned long long kFileTimeAtUnixEpoch = 116444736000000000ULL;

// Equal digests for equal passwords, compared in constant time whatever the lengths and wherever they differ.
void PasswordDigest(const std::wstring& text, unsigned char digest[32]) {
  // EVP_Digest writes 32 bytes of SHA-256 here. Hashing first gives SamePassword two buffers of
  // fixed size whatever the password lengths.
  unsigned length = 0;
  EVP_Digest(text.data(), text.size() * sizeof(wchar_t), digest, &length, EVP_sha256(), nullptr);
}

bool SamePassword(const std::wstring& a, const std::wstring& b) {
  unsigned char first[32];
  unsigned char second[32];
  PasswordDigest(a, first);
  PasswordDigest(b, second);
  return CRYPTO_memcmp(first, second, sizeof first) == 0;
}

// Exact, case-sensitive match of the wide user name. The first matching entry wins; null when none
// matches.
const AuthenticatedUser* FindUser(const std::string& user, const CSMTPAuthentication::Users& users) {
  const std::wstring wide = amwin::NarrowToWide(user);
  for (const AuthenticatedUser& entry : users) {
    if (entry.getUserName() == wide) return &entry;
  }
  return nullptr;
}

// Removes and gives the oldest line of the exchange.
std::string TakeOldest(CSMTPAuthentication::Exchange& exchange) {
  // The caller must ensure the exchange is not empty: each caller checks the line count before
  // taking lines.
  std::string line(exchange.front().View());
  exchange.pop_front();
  return line;
}

}  // namespace

CSMTPAuthentication::~CSMTPAuthentication() = default;

std::string CSMTPAuthentication::EncodeBase64(const std::string& bytes) {
  CBase64 codec;
  // A line length of 0, and the loop below that drops CR, LF and tab, keep the result on one line
  // for an SMTP reply.
  codec.SetLineLength(0);
  CBufferEx<char> in;
  in.Append(bytes.data(), static_cast<int>(bytes.size()));
  CBufferEx<char> out;
  LONG state = 0;
  codec.TransferEncode(in, out, state, 1);
  std::string text(out.View());
  std::string oneLine;
  for (char c : text) {
    if (c != '\r' && c != '\n' && c != '\t') oneLine += c;
  }
  return oneLine;
}

bool CSMTPAuthentication::DecodeBase64Strict(const std::string& text, std::string& out) {
  // A length that is not a multiple of 4 is refused before decoding.
  if (text.size() % 4 != 0) return false;
  size_t padding = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '=') {
      // Padding only in the last two places, and nothing but padding after it.
      if (i + 2 < text.size()) return false;
      ++padding;
    } else if (padding != 0 || std::strchr(kAlphabet, c) == nullptr || c == '\0') {
      return false;
    }
  }
  CBase64 codec;
  CBufferEx<char> in;
  in.Append(text.data(), static_cast<int>(text.size()));
  CBufferEx<char> decoded;
  LONG state = 0;
  codec.TransferDecode(in, decoded, state, 0);
  out.assign(decoded.View());
  // Bits left over in the last character make a text that is not the canonical encoding of any bytes.
  return EncodeBase64(out) == text;
}

std::string CSMTPAuthentication::FormatChallenge(unsigned long long fileTime, const std::string& host) {
  char text[320];
  // The high and low 32-bit halves are printed as signed decimals, so a half of 2^31 or more comes
  // out negative.
  std::snprintf(text, sizeof text, "<%d.%d@%s>", static_cast<int32_t>(static_cast<uint32_t>(fileTime >> 32)),
                static_cast<int32_t>(static_cast<uint32_t>(fileTime & 0xFFFFFFFFu)), host.c_str());
  return text;
}

CBufferEx<char> CSMTPAuthentication::GetChallenge() {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  const unsigned long long fileTime = kFileTimeAtUnixEpoch + static_cast<unsigned long long>(now.tv_sec) * 10000000ULL +
                                      static_cast<unsigned long long>(now.tv_nsec) / 100;
  return CBufferEx<char>(EncodeBase64(FormatChallenge(fileTime, CUtils::GetLocalHostName())).c_str());
}

CBufferEx<char> CSMTPAuthentication::GetUserNamePrompt() { return CBufferEx<char>(EncodeBase64("Username:").c_str()); }

CBufferEx<char> CSMTPAuthentication::GetPasswordPrompt() { return CBufferEx<char>(EncodeBase64("Password:").c_str()); }

bool CSMTPAuthentication::CheckPlain(const CBufferEx<char>& argument, CBufferEx<char>& out, const Users& users) {
  const std::string text(argument.View());
  // Drops the first six characters ("PLAIN " when the argument is well formed). An argument of six
  // characters or fewer leaves an empty response, which is reported as garbled.
  return CheckPlainResponse(text.size() > 6 ? text.substr(6) : std::string(), out, users);
}

bool CSMTPAuthentication::CheckPlainResponse(const std::string& response, CBufferEx<char>& out, const Users& users) {
  std::string decoded;
  // An empty response decodes to nothing: there is no first byte to look at.
  if (!DecodeBase64Strict(response, decoded) || decoded.empty() || decoded[0] != '\0') {
    out = kGarbled;
    return false;
  }
  const size_t userEnd = decoded.find('\0', 1);
  const std::string user = decoded.substr(1, userEnd == std::string::npos ? std::string::npos : userEnd - 1);
  std::string password;
  if (userEnd != std::string::npos) {
    const size_t passwordEnd = decoded.find('\0', userEnd + 1);
    password = decoded.substr(userEnd + 1, passwordEnd == std::string::npos ? std::string::npos : passwordEnd - userEnd - 1);
  }
  const bool ok = CheckUserPassword(user, password, users);
  // Both buffers hold the password and are wiped before returning, whatever the result.
  OPENSSL_cleanse(decoded.data(), decoded.size());
  OPENSSL_cleanse(password.data(), password.size());
  out = ok ? user.c_str() : kIncorrect;
  return ok;
}

int CSMTPAuthentication::Process(int mechanism, Exchange& exchange, CBufferEx<char>& out, const Users& users) {
  switch (mechanism) {
    case kLogin:
      return ProcessLogin(exchange, out, users);
    case kPlain:
      return ProcessPlain(exchange, out, users);
    case kCramMD5:
      return ProcessCramMD5(exchange, out, users);
    default:
      return kFailed;
  }
}

int CSMTPAuthentication::ProcessLogin(Exchange& exchange, CBufferEx<char>& out, const Users& users) {
  // A single line is the user name, so the password prompt is sent and the caller waits for the
  // next line.
  if (exchange.size() == 1) {
    out = GetPasswordPrompt();
    return kMoreInput;
  }
  if (exchange.size() != 2) return kFailed;
  std::string user;
  std::string password;
  // Lines are taken oldest first: the user name, then the password. An empty decoded value counts
  // as garbled, like bad Base64.
  const bool userDecoded = DecodeBase64Strict(TakeOldest(exchange), user) && !user.empty();
  const bool passwordDecoded = DecodeBase64Strict(TakeOldest(exchange), password) && !password.empty();
  if (!userDecoded || !passwordDecoded) {
    out = kGarbled;
    return kFailed;
  }
  const bool ok = CheckUserPassword(user, password, users);
  OPENSSL_cleanse(password.data(), password.size());
  out = ok ? user.c_str() : kIncorrect;
  return ok ? kAuthenticated : kFailed;
}

int CSMTPAuthentication::ProcessPlain(Exchange& exchange, CBufferEx<char>& out, const Users& users) {
  // PLAIN without an initial response needs exactly the one line the client sent after the empty
  // prompt.
  if (exchange.size() != 1) return kFailed;
  return CheckPlainResponse(TakeOldest(exchange), out, users) ? kAuthenticated : kFailed;
}

int CSMTPAuthentication::ProcessCramMD5(Exchange& exchange, CBufferEx<char>& out, const Users& users) {
  if (exchange.size() != 2) return kFailed;
  // The oldest line is the Base64 challenge that was sent to the client. The next is the client's
  // Base64 "user hexdigest".
  const std::string challengeLine = TakeOldest(exchange);
  const std::string responseLine = TakeOldest(exchange);
  std::string response;
  DecodeBase64Strict(responseLine, response);
  const std::string user = response.substr(0, response.find(' '));
  std::string challenge;
  DecodeBase64Strict(challengeLine, challenge);
  std::string password;
  // An unknown user fails here, before any digest is computed.
  if (!FindUserPassword(user, password, users)) {
    out = kIncorrect;
    return kFailed;
  }
  unsigned char digest[16];
  HMAC_MD5(reinterpret_cast<const unsigned char*>(password.data()), password.size(),
           reinterpret_cast<const unsigned char*>(challenge.data()), challenge.size(), digest);
  OPENSSL_cleanse(password.data(), password.size());
  // The expected answer is rebuilt as "user " plus 32 lowercase hex digits. The Base64 of that is
  // compared with the client's line as it stands, so hex in upper case does not match.
  std::string expected = user + " ";
  char hex[3];
  for (unsigned char byte : digest) {
    std::snprintf(hex, sizeof hex, "%02x", byte);
    expected += hex;
  }
  const std::string expectedLine = EncodeBase64(amwin::WideToNarrow(amwin::NarrowToWide(expected)));
  // The length check comes first because CRYPTO_memcmp compares only a given count of bytes. The
  // comparison itself takes the same time wherever the lines differ.
  const bool ok = expectedLine.size() == responseLine.size() &&
                  CRYPTO_memcmp(expectedLine.data(), responseLine.data(), expectedLine.size()) == 0;
  out = ok ? user.c_str() : kIncorrect;
  return ok ? kAuthenticated : kFailed;
}

bool CSMTPAuthentication::CheckUserPassword(const std::string& user, const std::string& password,
                                            const Users& users) {
  const AuthenticatedUser* entry = FindUser(user, users);
  // An unknown user costs the same comparison as a known one.
  const std::wstring stored = entry != nullptr ? entry->getPassword() : std::wstring(L"\x1F unknown user \x1F");
  std::wstring given = amwin::NarrowToWide(password);
  const bool same = SamePassword(stored, given);
  OPENSSL_cleanse(given.data(), given.size() * sizeof(wchar_t));
  // Testing `entry` as well means a client that sends the placeholder text still fails for an
  // unknown user.
  return entry != nullptr && same;
}

bool CSMTPAuthentication::FindUserPassword(const std::string& user, std::string& password, const Users& users) {
  const AuthenticatedUser* entry = FindUser(user, users);
  if (entry == nullptr) return false;
  // The stored password is narrowed so it can serve as the HMAC key bytes.
  password = amwin::WideToNarrow(entry->getPassword());
  return true;
}
