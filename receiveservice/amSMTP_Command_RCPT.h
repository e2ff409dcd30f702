// RCPT TO: adds one envelope recipient after the session's MessageGuard has judged it. The envelope keeps
// only the <path> of each accepted recipient; its ESMTP parameters stay out of the recipient list, whose
// entries are separated by "; ". A message takes at most kMaxRecipients recipients.
#pragma once

#include <cstdint>

#include "receiveservice/amSMTP_Command.h"

class amSMTP_Command_RCPT : public amSMTP_Command {
 public:
  // Recipients of one message; more get 452 "Too many recipients".
  static constexpr uint32_t kMaxRecipients = 1000;

  uint32_t GetCommandId() override { return kRCPT; }
  std::unique_ptr<amSMTP_Response> ProcessCommand(amReceiveSocketConnection& conn) override;

 private:
  // The refusal for a recipient verdict of the MessageGuard; null when it accepts.
  std::unique_ptr<amSMTP_Response> RecipientVerdictReply(amReceiveSocketConnection& conn, int state,
                                                         const char* value);
};
