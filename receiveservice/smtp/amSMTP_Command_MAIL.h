// MAIL FROM: opens a transaction. Enforces the connection verdicts reached since the greeting, parses the
// reverse path with its ESMTP parameters (553 for an address that is not ASCII, 555 for a parameter it does
// not know), lets the session's MessageGuard judge the sender and accepts it. A MAIL refused before the
// guard's verdict leaves no sender behind, so RCPT and DATA cannot go on from an earlier transaction; a
// sender the verdict refuses stays with its transaction begun, and the verdict decides what follows.
#pragma once

#include <cstdint>

#include "receiveservice/smtp/amSMTP_Command.h"

class amSMTP_CommandParserData;

class amSMTP_Command_MAIL : public amSMTP_Command {
 public:

  uint32_t GetCommandId() override { return kMAIL; }
  std::unique_ptr<amSMTP_Response> ProcessCommand(amReceiveSocketConnection& conn) override;

 private:
  // The 421 (or logged-only) verdicts of the connection guard; null to go on.
  std::unique_ptr<amSMTP_Response> CheckConnectionVerdict(amReceiveSocketConnection& conn);
  // The 421 when the relay or the sender's domain requires TLS and the session has none; null otherwise.
  std::unique_ptr<amSMTP_Response> CheckTLSRequired(amReceiveSocketConnection& conn);
  // The refusal for the MessageGuard's sender verdict; null when it accepts.
  std::unique_ptr<amSMTP_Response> SenderVerdictReply(amReceiveSocketConnection& conn);
  // Sender authentication (SPF) for an untrusted peer: the refusal when the sender failed; the header lines
  // and the log record of a result that is only logged.
  std::unique_ptr<amSMTP_Response> AuthenticateSender(amReceiveSocketConnection& conn);
  // The sender of `value` (the text after the colon) becomes the transaction's.
  static void OpenTransaction(amSMTP_CommandParserData& data, const CBufferEx<char>& value);
};
