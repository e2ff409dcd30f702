// The base of every state of the SMTP command parser, with the command-line assembly that most states share:
// lines are cut from the input at CR LF, split into verb and arguments, turned into command objects and
// given to the state's ProcessCommand; pipelined MAIL, RCPT and RSET lines run in one pass and their replies
// leave as one write.
#pragma once

#include <cstdint>
#include <memory>

#include "family/bytebuf/BufferExFwd.h"
#include "receiveservice/smtp/amSMTP_Response.h"

class amReceiveSocketConnection;
class amSMTP_Command;
class amSMTP_CommandParser;

class amSMTP_CommandParser_State {
 public:
  enum StateId {
    kWaitForCommand = 1,
    kSendResponse = 2,
    kReceiveData = 4,
    kChunking = 4,
    kProcessAuthentication = 8,
    kTLS_Handshake = 32,
  };
  // Longest command line, without its CR LF.
  static constexpr int kMaxCommandLine = 512;

  explicit amSMTP_CommandParser_State(amSMTP_CommandParser* parser);
  virtual ~amSMTP_CommandParser_State();
  amSMTP_CommandParser_State(const amSMTP_CommandParser_State&) = delete;
  amSMTP_CommandParser_State& operator=(const amSMTP_CommandParser_State&) = delete;

  virtual int GetStateId() = 0;
  virtual void OnReadComplete(amReceiveSocketConnection& conn, uint32_t bytes);
  virtual void OnWriteComplete(amReceiveSocketConnection& conn, uint32_t bytes);
  virtual void OnFileReadComplete(amReceiveSocketConnection& conn, uint32_t bytes);
  virtual void OnFileWriteComplete(amReceiveSocketConnection& conn, uint32_t bytes);
  virtual void OnDisconnect(amReceiveSocketConnection& conn);
  virtual void OnNotify(amReceiveSocketConnection& conn, uint32_t value);
  // Idle log; the accept handler closes the connection afterwards.
  virtual void OnInactivityTimeout(amReceiveSocketConnection& conn);
  virtual void OnDelayTimer(amReceiveSocketConnection& conn);
  virtual void OnEnter(amReceiveSocketConnection& conn) = 0;
  // The reply is owned by the caller; null for none.
  virtual std::unique_ptr<amSMTP_Response> ProcessCommand(amReceiveSocketConnection& conn,
                                                          amSMTP_Command& command) = 0;
  virtual void OnUnexpected();
  // The command-line assembly over the parser's input; replies go to `replyQueue`. `conn` may be null.
  virtual void ParseLines(CBufferEx<char>& input, amSMTP_ResponseList& replyQueue, amReceiveSocketConnection* conn);
  // The parser's SetState: this state is replaced (it stays alive until the current notification returns).
  virtual void ChangeState(std::unique_ptr<amSMTP_CommandParser_State> next);

 protected:
  amSMTP_CommandParser* m_pCommandParser;
};
