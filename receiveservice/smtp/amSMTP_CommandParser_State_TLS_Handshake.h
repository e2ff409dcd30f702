// The state entered once STARTTLS's 220 has been written: it switches the stream to TLS and starts the
// session over. Whatever the client sent in plaintext after STARTTLS and before the handshake is thrown
// away unanswered, so that no command can be smuggled into the protected session; the transaction, the
// greeting and any AUTH exchange under way are forgotten, and the client must send EHLO again.
#pragma once

#include "receiveservice/smtp/amSMTP_CommandParser_State.h"

class amSMTP_CommandParser_State_TLS_Handshake : public amSMTP_CommandParser_State {
 public:
  static constexpr int kStateId = kTLS_Handshake;

  explicit amSMTP_CommandParser_State_TLS_Handshake(amSMTP_CommandParser* parser);

  int GetStateId() override { return kStateId; }
  void OnEnter(amReceiveSocketConnection& conn) override;
  std::unique_ptr<amSMTP_Response> ProcessCommand(amReceiveSocketConnection& conn, amSMTP_Command& command) override;
};
