// The SMTP state machine of one connection. It holds the bytes received and not yet consumed, the replies
// waiting to be sent, the current state and the state a command registered to follow the pending reply, and
// the session's data; every framework notification of the connection is handed to the current state. The
// states decide everything; the parser only holds, swaps and forwards.
//
// A state replaced while one of its own operations runs is kept alive until the notification that started
// it has returned, so a state may still touch itself after ChangeState.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "receiveservice/smtp/amSMTP_CommandParserData.h"
#include "receiveservice/smtp/amSMTP_ParserBase.h"
#include "receiveservice/smtp/amSMTP_Response.h"

class amReceiveSocketConnection;
class amSMTP_CommandParser_State;
class ReceiveServiceConfig;

class amSMTP_CommandParser : public amSMTP_ParserBase {
 public:
  // The configuration must outlive the parser: pass the session's own snapshot.
  explicit amSMTP_CommandParser(const ReceiveServiceConfig& config);
  ~amSMTP_CommandParser() override;

  void AddReceivedData(const char* bytes, unsigned count) override;
  void ParseInput() override;
  virtual void OnReadComplete(amReceiveSocketConnection& conn, uint32_t bytes);
  virtual void OnWriteComplete(amReceiveSocketConnection& conn, uint32_t bytes);
  virtual void OnFileReadComplete(amReceiveSocketConnection& conn, uint32_t bytes);
  virtual void OnFileWriteComplete(amReceiveSocketConnection& conn, uint32_t bytes);
  virtual void OnDisconnect(amReceiveSocketConnection& conn);
  virtual void OnNotify(amReceiveSocketConnection& conn, uint32_t value);
  virtual void OnInactivityTimeout(amReceiveSocketConnection& conn);
  virtual void OnDelayTimer(amReceiveSocketConnection& conn);

  // Keeps the connection (not owned) and links the MessageGuard to its ConnectionGuard.
  void SetConnection(amReceiveSocketConnection& conn);
  amReceiveSocketConnection* GetConnection() const { return connection; }
  // Opens the session with the greeting or refusal: a send-response state for it becomes current.
  void Start(std::unique_ptr<amSMTP_Response> firstReply);
  // Replaces the current state and enters the new one.
  void SetState(std::unique_ptr<amSMTP_CommandParser_State> state);
  // The state that follows the pending reply; a second one while one is pending is dropped.
  void SetNextState(std::unique_ptr<amSMTP_CommandParser_State> state);
  std::unique_ptr<amSMTP_CommandParser_State> TakeNextState();
  bool HasNextState() const { return nextState != nullptr; }
  amSMTP_CommandParser_State* GetCurrentState() const { return m_pCurrentState.get(); }

  bool HasReplies() const { return !replies.empty(); }
  // The first queued reply, removed; null (and an assertion trace) when none is queued.
  std::unique_ptr<amSMTP_Response> PopReply();
  void QueueReply(std::unique_ptr<amSMTP_Response> reply);
  amSMTP_ResponseList& GetReplies() { return replies; }
  // The current state's id; 0 when there is none.
  int GetStateId() const;

  void SetCommandIds(uint32_t id) { lastCommandId = currentCommandId = id; }
  void AcceptCommand() { acceptedCommandId = currentCommandId; }
  uint32_t GetLastCommandId() const { return lastCommandId; }
  uint32_t GetAcceptedCommandId() const { return acceptedCommandId; }

  bool IsLastChunkReceived() const { return lastChunkReceived; }
  void SetLastChunkReceived() { lastChunkReceived = true; }
  void ClearLastChunkReceived() { lastChunkReceived = false; }

  // Set while the rest of an overlong command line is skipped up to its line end.
  bool IsDiscardingLine() const { return m_bDiscardingLine; }
  void SetDiscardingLine(bool discarding) { m_bDiscardingLine = discarding; }
  // Octets still to be dropped before the next command line: the chunk of a refused BDAT line.
  uint64_t GetOctetsToSkip() const { return m_nOctetsToSkip; }
  void SetOctetsToSkip(uint64_t octets) { m_nOctetsToSkip = octets; }

  // Adds the bytes received so far to the service's byte total.
  void FlushStatistics();
  amSMTP_CommandParserData& GetData() { return data; }

  // Service statistics shared by every session: messages and megabytes received.
  static void AddMessage();
  static void AddBytes(uint32_t bytes);
  static void GetStatistics(double& count, double& megabytes);
  static void ResetStatistics();

 private:
  // Counts the notifications under way; replaced states are deleted when the outermost one returns.
  class Entry;
  void RetireState(std::unique_ptr<amSMTP_CommandParser_State> state);

  uint32_t bytesReceived;
  bool lastChunkReceived;
  amSMTP_ResponseList replies;
  std::unique_ptr<amSMTP_CommandParser_State> m_pCurrentState;
  std::unique_ptr<amSMTP_CommandParser_State> nextState;
  amReceiveSocketConnection* connection;
  amSMTP_CommandParserData data;
  uint32_t lastCommandId;
  uint32_t acceptedCommandId;
  uint32_t currentCommandId;
  int m_nDepth;
  bool m_bDiscardingLine;
  uint64_t m_nOctetsToSkip = 0;
  std::vector<std::unique_ptr<amSMTP_CommandParser_State>> m_Retired;
};
