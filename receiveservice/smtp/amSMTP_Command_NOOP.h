// NOOP: answers 250 "OK".
#pragma once

#include "receiveservice/smtp/amSMTP_Command.h"

// Reports kNOOP as its id, and processing it leaves the session unchanged.
class amSMTP_Command_NOOP : public amSMTP_Command {
 public:
  uint32_t GetCommandId() override { return kNOOP; }
  std::unique_ptr<amSMTP_Response> ProcessCommand(amReceiveSocketConnection& conn) override;
};
