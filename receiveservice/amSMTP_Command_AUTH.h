// AUTH: starts SMTP authentication with LOGIN, PLAIN or CRAM-MD5 against the configured users. PLAIN with
// its initial response is decided at once; LOGIN, CRAM-MD5 and PLAIN without a response go on in the
// authentication state. Success marks the session authenticated (trusted). Every failure, on every
// mechanism and path, counts against one attempt limit: an unknown peer that reaches the registry's maximum
// gets 534 "Maximum AUTH attempts exceeded" and may only QUIT; other failures answer 535.
#pragma once

#include "receiveservice/amSMTP_Command.h"

class amSMTP_Command_AUTH : public amSMTP_Command {
 public:
  uint32_t GetCommandId() override { return kAUTH; }
  std::unique_ptr<amSMTP_Response> ProcessCommand(amReceiveSocketConnection& conn) override;

  // The reply for an exchange that ended: 235 for `result` authenticated (`text` is the user), else the
  // counted failure (`text` is the reason). Shared with the authentication state.
  static std::unique_ptr<amSMTP_Response> Conclude(amReceiveSocketConnection& conn, int result,
                                                   const CBufferEx<char>& text);

 private:
  // Registers the authentication state for the next line (unless it is the current state).
  static void AwaitNextLine(amReceiveSocketConnection& conn);
  std::unique_ptr<amSMTP_Response> StartLogin(amReceiveSocketConnection& conn, const CBufferEx<char>& initial);
};
