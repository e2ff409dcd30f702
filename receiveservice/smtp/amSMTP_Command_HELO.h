// HELO: the client's greeting; an unknown peer's HELO name goes to its ConnectionGuard for the PTR check.
#pragma once

#include "receiveservice/smtp/amSMTP_Command.h"

class amSMTP_Command_HELO : public amSMTP_Command {
 public:
  uint32_t GetCommandId() override { return kHELO; }
  std::unique_ptr<amSMTP_Response> ProcessCommand(amReceiveSocketConnection& conn) override;
};
