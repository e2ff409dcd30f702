// BDAT <size> [LAST]: one chunk of a message (CHUNKING). The first chunk opens the message file as DATA
// does; each chunk registers the chunking state, which reads exactly <size> octets and answers once they are
// written; the chunk with LAST finishes the message. A size over the limits ends the session with 552.
#pragma once

#include "receiveservice/amSMTP_Command.h"

class amSMTP_Command_BDAT : public amSMTP_Command {
 public:
  uint32_t GetCommandId() override { return kBDAT; }
  std::unique_ptr<amSMTP_Response> ProcessCommand(amReceiveSocketConnection& conn) override;

  // The size and the LAST mark of the arguments; -1 for none. Only "LAST" or "last" mark the last chunk.
  static void ParseArguments(const CBufferEx<char>& arguments, long long& size, bool& last);
};
