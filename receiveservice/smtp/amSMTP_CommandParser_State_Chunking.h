// The state of one BDAT chunk: reads exactly the chunk's octets (what follows them in the input is the next
// command), renames the sender's envelope fields, checks the size limits and the true source, writes the
// envelope header (first chunk) and the octets into the message file, and answers 250 "<n> octets received"
// once they are written; after the LAST chunk the message is handed on and answered "Message OK, <n> octets
// received". A refusal below 500 ends the session at once; any other is sent after the rest of the chunk has
// been read and dropped, so that chunk octets are never read as commands.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "receiveservice/smtp/amSMTP_CommandParser_State_ReceiveData.h"

class amSMTP_CommandParser_State_Chunking : public amSMTP_CommandParser_State_ReceiveData {
 public:
  amSMTP_CommandParser_State_Chunking(amSMTP_CommandParser* parser, uint64_t chunkSize);

  void OnEnter(amReceiveSocketConnection& conn) override;
  void OnReadComplete(amReceiveSocketConnection& conn, uint32_t bytes) override;
  void OnFileWriteComplete(amReceiveSocketConnection& conn, uint32_t bytes) override;
  void OnNotify(amReceiveSocketConnection& conn, uint32_t value) override;
  // In place of the line assembly: ParseChunk.
  void ParseLines(CBufferEx<char>& input, amSMTP_ResponseList& replies, amReceiveSocketConnection* conn) override;
  void ParseChunk(CBufferEx<char>& input, amSMTP_ResponseList& replies, amReceiveSocketConnection* conn);

 private:
  void AfterInput(amReceiveSocketConnection& conn);
  void WritePending(amReceiveSocketConnection& conn);
  void FinishChunkedMessage(amReceiveSocketConnection& conn);
  // The reply to the last chunk: a 250 of the hand-off becomes "Message OK, %s octets received".
  void AnswerLastChunk(std::unique_ptr<amSMTP_Response> reply);
  void ReadMore(amReceiveSocketConnection& conn);
  // Drops the message and answers `reply` once the rest of the chunk is read (at once when below 500).
  void RefuseChunk(amReceiveSocketConnection& conn, std::unique_ptr<amSMTP_Response> reply);
  void Answer(std::unique_ptr<amSMTP_Response> reply);
  bool IsComplete() const { return m_nReceivedInChunk >= m_nChunkSize; }

  uint64_t m_nReceivedInChunk;
  uint64_t m_nChunkSize;
  bool m_bFirstChunk;
  std::unique_ptr<amSMTP_Response> m_pHeldReply;
  std::string m_strMessageOctets;  // the finished message's octets, for the reply after its commit
};
