// The state that writes one reply (after the registry's response delay, when one is set) and then decides
// how the session goes on: close, quit-only mode, the registered next state, or waiting for a command.
#pragma once

#include <memory>

#include "receiveservice/smtp/amSMTP_CommandParser_State.h"

class amSMTP_CommandParser_State_SendResponse : public amSMTP_CommandParser_State {
 public:
  amSMTP_CommandParser_State_SendResponse(amSMTP_CommandParser* parser, std::unique_ptr<amSMTP_Response> response);
  ~amSMTP_CommandParser_State_SendResponse() override;

  int GetStateId() override { return kSendResponse; }
  void OnEnter(amReceiveSocketConnection& conn) override;
  void OnDelayTimer(amReceiveSocketConnection& conn) override;
  void OnWriteComplete(amReceiveSocketConnection& conn, uint32_t bytes) override;
  std::unique_ptr<amSMTP_Response> ProcessCommand(amReceiveSocketConnection& conn, amSMTP_Command& command) override;

 private:
  void WriteAll(amReceiveSocketConnection& conn);
  // A closing reply after which the connection is closed (not one that only leaves QUIT to the peer).
  bool EndsSession() const;
  void Finish(amReceiveSocketConnection& conn);

  std::unique_ptr<amSMTP_Response> m_pResponse;
  unsigned m_nWritten;
};
