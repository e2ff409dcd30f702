// RSET: ends the current transaction (and counts as a message for the per-connection message limit).
#pragma once

#include "receiveservice/smtp/amSMTP_Command.h"

class amSMTP_Command_RSET : public amSMTP_Command {
 public:
  uint32_t GetCommandId() override { return kRSET; }
  std::unique_ptr<amSMTP_Response> ProcessCommand(amReceiveSocketConnection& conn) override;
};
