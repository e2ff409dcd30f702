// The state that takes the client's lines of an AUTH exchange (LOGIN's user name and password, the CRAM-MD5
// answer, a PLAIN response sent after an empty challenge). Every line is AUTH data: the command sequence is
// not checked here. The line goes to the exchange, the mechanism decides, and the reply is 334 with the
// next challenge (and this state again for the next line), 235, or the counted failure (535 or 534). A line
// "*" cancels the exchange with 501, and an address that failed too often gets 454; after either the next
// line is read as a command.
#pragma once

#include "receiveservice/smtp/amSMTP_CommandParser_State_WaitForCommand.h"

class amSMTP_CommandParser_State_ProcessAuthentication : public amSMTP_CommandParser_State_WaitForCommand {
 public:
  explicit amSMTP_CommandParser_State_ProcessAuthentication(amSMTP_CommandParser* parser);

  int GetStateId() override { return kProcessAuthentication; }
  std::unique_ptr<amSMTP_Response> ProcessCommand(amReceiveSocketConnection& conn, amSMTP_Command& command) override;
};
