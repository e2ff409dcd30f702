// The SMTP AUTH mechanisms LOGIN, PLAIN and CRAM-MD5: challenges and prompts, decoding what the client
// sends, and checking it against the configured authenticated users. It keeps no state: the AUTH command
// and the authentication state own the exchange (its lines, oldest first) and call these operations, which
// hand back the user name on success and a short reason on failure.
//
// Base64 from the client is read strictly (a length that is a multiple of 4, the standard alphabet, "="
// only as padding at the end): anything else is "garbled Base64 data". Passwords of PLAIN and LOGIN are
// compared exactly, in time that does not depend on where they differ.
#pragma once

#include <list>
#include <string>
#include <vector>

#include "family/bytebuf/BufferEx.h"

class AuthenticatedUser;

class CSMTPAuthentication {
 public:
  // Mechanism numbers kept in the parser data while an exchange runs.
  static constexpr int kLogin = 1;
  static constexpr int kPlain = 2;
  static constexpr int kCramMD5 = 3;
  // Results of the exchange operations.
  static constexpr int kMoreInput = 0;
  static constexpr int kAuthenticated = 1;
  static constexpr int kFailed = 2;

  using Exchange = std::list<CBufferEx<char>>;
  using Users = std::vector<AuthenticatedUser>;

  virtual ~CSMTPAuthentication();

  // Base64 of "<high.low@host>" from the current time as a FILETIME.
  CBufferEx<char> GetChallenge();
  CBufferEx<char> GetUserNamePrompt();
  CBufferEx<char> GetPasswordPrompt();

  // "PLAIN <initial response>" in one step.
  bool CheckPlain(const CBufferEx<char>& argument, CBufferEx<char>& out, const Users& users);
  // Drives LOGIN (1), PLAIN without an initial response (2) or CRAM-MD5 (3) over the exchange; any other
  // number gives kFailed and leaves `out` alone.
  int Process(int mechanism, Exchange& exchange, CBufferEx<char>& out, const Users& users);
  int ProcessLogin(Exchange& exchange, CBufferEx<char>& out, const Users& users);
  int ProcessPlain(Exchange& exchange, CBufferEx<char>& out, const Users& users);
  int ProcessCramMD5(Exchange& exchange, CBufferEx<char>& out, const Users& users);

  bool CheckUserPassword(const std::string& user, const std::string& password, const Users& users);
  bool FindUserPassword(const std::string& user, std::string& password, const Users& users);

  // Standard Base64 on one line.
  static std::string EncodeBase64(const std::string& bytes);
  // False for anything but canonical standard Base64; `out` holds the bytes on success.
  static bool DecodeBase64Strict(const std::string& text, std::string& out);
  // The CRAM-MD5 challenge text for a FILETIME (100-ns steps since 1601) and host, before encoding.
  static std::string FormatChallenge(unsigned long long fileTime, const std::string& host);

 private:
  // The PLAIN response (without the mechanism word) to a user: true with the user in `out`.
  bool CheckPlainResponse(const std::string& response, CBufferEx<char>& out, const Users& users);
};
