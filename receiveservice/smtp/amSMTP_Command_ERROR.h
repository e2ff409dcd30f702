// The command object of every verb the registry does not know: answers 500.
#pragma once

#include "receiveservice/smtp/amSMTP_Command.h"

class amSMTP_Command_ERROR : public amSMTP_Command {
 public:
  uint32_t GetCommandId() override { return kERROR; }
  std::unique_ptr<amSMTP_Response> ProcessCommand(amReceiveSocketConnection& conn) override;
};
