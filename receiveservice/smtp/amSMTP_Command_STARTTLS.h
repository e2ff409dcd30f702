// STARTTLS: answers 220 "Go ahead" and registers the TLS handshake state, which switches the stream to TLS
// once the reply is written. Refused (500) where TLS is not offered: no usable certificate, TLS switched
// off, the implicit-TLS port, or a session that already runs TLS.
#pragma once

#include "receiveservice/smtp/amSMTP_Command.h"

class amSMTP_Command_STARTTLS : public amSMTP_Command {
 public:
  uint32_t GetCommandId() override { return kSTARTTLS; }
  std::unique_ptr<amSMTP_Response> ProcessCommand(amReceiveSocketConnection& conn) override;
};
