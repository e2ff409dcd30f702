// BDAT <size> [LAST]: one chunk of a message (CHUNKING). The first chunk opens the message file as DATA
// does; each chunk registers the chunking state, which reads exactly <size> octets and answers once they are
// written; the chunk with LAST finishes the message. A size over the limits ends the session with 552.
// The size is a whole run of digits and LAST (in any case) the whole second word; anything else is 501.
#pragma once

#include <optional>

#include "receiveservice/smtp/amSMTP_Command.h"

class amSMTP_Command_BDAT : public amSMTP_Command {
 public:
  uint32_t GetCommandId() override { return kBDAT; }
  std::unique_ptr<amSMTP_Response> ProcessCommand(amReceiveSocketConnection& conn) override;

  // The size and the LAST mark of the arguments: false when they are not "<digits>" or "<digits> LAST".
  static bool ParseArguments(const CBufferEx<char>& arguments, long long& size, bool& last);
  // The octets that follow a BDAT line with these arguments: a refused BDAT line's chunk is discarded, never
  // read as commands. None when its first word is no size (not all digits, or too large to count): then
  // nothing tells where the chunk ends.
  static std::optional<uint64_t> AnnouncedOctets(const CBufferEx<char>& arguments);
  // The answer to a BDAT line whose chunk cannot be told from the commands after it: 501, and the connection
  // ends, recorded as a refusal.
  static std::unique_ptr<amSMTP_Response> RefuseUnreadableSize(amReceiveSocketConnection& conn);
};
