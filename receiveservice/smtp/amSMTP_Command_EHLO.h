// EHLO: the client's extended greeting, answered with the extension list that the configuration and the session's TLS state allow.
#pragma once

#include "receiveservice/smtp/amSMTP_Command.h"

class amSMTP_Command_EHLO : public amSMTP_Command {
 public:
  uint32_t GetCommandId() override { return kEHLO; }
  std::unique_ptr<amSMTP_Response> ProcessCommand(amReceiveSocketConnection& conn) override;
};
