// AUTH: starts SMTP authentication with LOGIN, PLAIN or CRAM-MD5 against the configured users. PLAIN with
// its initial response is decided at once; LOGIN, CRAM-MD5 and PLAIN without a response go on in the
// authentication state. Success marks the session authenticated (trusted); a second AUTH gets 503. Every
// failure, on every mechanism and path, counts against one attempt limit per session: an unknown peer that
// reaches the registry's maximum gets 534 "Maximum AUTH attempts exceeded" and may only QUIT; other failures
// answer 535. Every failure also counts for the peer's address over all its sessions (amAuthFailureTable):
// past three times the maximum, every AUTH from it gets 454 for a while. A peer that must use TLS (its mail
// relay entry says so) is not offered AUTH before TLS, and its AUTH gets 538 without any credentials read.
#pragma once

#include "receiveservice/smtp/amSMTP_Command.h"

class ReceiveServiceConfig;

class amSMTP_Command_AUTH : public amSMTP_Command {
 public:
  uint32_t GetCommandId() override { return kAUTH; }
  std::unique_ptr<amSMTP_Response> ProcessCommand(amReceiveSocketConnection& conn) override;

  // The reply for an exchange that ended: 235 for `result` authenticated (`text` is the user), else the
  // counted failure (`text` is the reason). Shared with the authentication state.
  static std::unique_ptr<amSMTP_Response> Conclude(amReceiveSocketConnection& conn, int result,
                                                   const CBufferEx<char>& text);
  // Whether the configuration offers AUTH at all: switched on, with users to authenticate.
  static bool Offered(const ReceiveServiceConfig& config);
  // Whether the peer must use TLS and the session does not run it yet: AUTH is then neither offered nor taken.
  static bool EncryptionRequired(amReceiveSocketConnection& conn);
  // The 454 for an address that failed too often over all its sessions (the exchange under way is dropped),
  // counted as a refusal; null when it may go on. Shared with the authentication state.
  static std::unique_ptr<amSMTP_Response> RefuseGuessing(amReceiveSocketConnection& conn);

 private:
  // Registers the authentication state for the next line (unless it is the current state).
  static void AwaitNextLine(amReceiveSocketConnection& conn);
  std::unique_ptr<amSMTP_Response> StartLogin(amReceiveSocketConnection& conn, const CBufferEx<char>& initial);
};
