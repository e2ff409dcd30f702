// VRFY: not offered; always answers 502.
#pragma once

#include "receiveservice/smtp/amSMTP_Command.h"

// Reports kVRFY as its id, and processing never depends on the connection.
class amSMTP_Command_VRFY : public amSMTP_Command {
 public:
  uint32_t GetCommandId() override { return kVRFY; }
  std::unique_ptr<amSMTP_Response> ProcessCommand(amReceiveSocketConnection& conn) override;
};
