// QUIT: answers 221 and ends the session.
#pragma once

#include "receiveservice/smtp/amSMTP_Command.h"

class amSMTP_Command_QUIT : public amSMTP_Command {
 public:
  uint32_t GetCommandId() override { return kQUIT; }
  std::unique_ptr<amSMTP_Response> ProcessCommand(amReceiveSocketConnection& conn) override;
};
