// RCPT TO: adds one envelope recipient after the session's MessageGuard has judged it. The envelope keeps
// only the <path> of each accepted recipient; its ESMTP parameters stay out of the recipient list, whose
// entries are separated by "; ". A message takes at most kMaxRecipients recipients.
#pragma once

#include <cstdint>
#include <string>

#include "receiveservice/smtp/amSMTP_Command.h"

class DomainList;

class amSMTP_Command_RCPT : public amSMTP_Command {
 public:
  // Recipients of one message; more get 452 "Too many recipients".
  static constexpr uint32_t kMaxRecipients = 1000;
  // True when the harvest exclusion list holds the address of value ("<a@b>" or "a@b") or its domain.
  static bool IsExcludedFromDirectoryCheck(const DomainList& exclusions, const std::wstring& value);

  uint32_t GetCommandId() override { return kRCPT; }
  std::unique_ptr<amSMTP_Response> ProcessCommand(amReceiveSocketConnection& conn) override;

 private:
  // The refusal for a recipient verdict of the MessageGuard; null when it accepts.
  std::unique_ptr<amSMTP_Response> RecipientVerdictReply(amReceiveSocketConnection& conn, int state,
                                                         const char* value);
  // Directory-harvest detection for a protected-domain recipient of an untrusted peer: asks the directory
  // recipient cache and counts a recipient the directory does not hold; the refusal, or null to accept.
  std::unique_ptr<amSMTP_Response> CheckDirectory(amReceiveSocketConnection& conn, const char* value);
};
