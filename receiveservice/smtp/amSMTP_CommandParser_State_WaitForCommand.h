// The state that reads command lines, checks each command against the allowed-command mask and runs it,
// and then sends the replies or moves on to the state a command registered.
#pragma once

#include <memory>

#include "receiveservice/smtp/amSMTP_CommandParser_State.h"

class amSMTP_CommandParser_State_WaitForCommand : public amSMTP_CommandParser_State {
 public:
  // One maximal command line with its CR LF.
  static constexpr uint32_t kReadSize = 514;

  explicit amSMTP_CommandParser_State_WaitForCommand(amSMTP_CommandParser* parser);
  ~amSMTP_CommandParser_State_WaitForCommand() override;

  int GetStateId() override { return kWaitForCommand; }
  void OnEnter(amReceiveSocketConnection& conn) override;
  void OnReadComplete(amReceiveSocketConnection& conn, uint32_t bytes) override;
  std::unique_ptr<amSMTP_Response> ProcessCommand(amReceiveSocketConnection& conn, amSMTP_Command& command) override;

  // The allowed-command mask after `command` succeeded (when the data's sequenceUpdate is set).
  void UpdateSequence(amReceiveSocketConnection& conn, amSMTP_Command& command);

 protected:
  // A queued reply is sent, else the registered next state follows, else the next read starts.
  void NextStep(amReceiveSocketConnection& conn);
  void StartRead(amReceiveSocketConnection& conn);

 private:
  std::unique_ptr<char[]> m_pReadBuffer;
};
