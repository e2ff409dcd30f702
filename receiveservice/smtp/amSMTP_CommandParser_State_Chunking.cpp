// One BDAT chunk; see the header.
#include "receiveservice/smtp/amSMTP_CommandParser_State_Chunking.h"

#include <algorithm>
#include <string>

#include "family/kyrperfmon/PerfMon.h"
#include "family/qelplatform/StringUtil.h"
#include "family/qelplatform/Tracer.h"
#include "receivepolicy/MessageGuard.h"
#include "receiveservice/base/ServiceLog.h"
#include "receiveservice/smtp/amReceiveSocketConnection.h"
#include "receiveservice/smtp/amSMTP_CommandParser.h"
#include "receiveservice/smtp/amSMTP_CommandParser_State_SendResponse.h"
#include "receiveservice/smtp/amSMTP_ResponseFactory.h"
#include "receiveservice/smtp/amSMTP_ServerConfig.h"

#include "generated/ORDARCV_messages.h"

using namespace ordarcv;

namespace {

// Adds one read's byte count to the counter slot that the DATA state names kCounterBytesReceived.
// Nothing is counted when the counter memory is not available.
void CountReceivedBytes(uint32_t bytes) {
  if (LONG* counter = PM_GetPerformanceCounterMemory(20)) {
    __atomic_fetch_add(counter, static_cast<LONG>(bytes), __ATOMIC_RELAXED);
  }
}

}  // namespace

// m_bFirstChunk is true only when no earlier chunk of this message was counted, since ParseChunk
// adds a chunk's size to messageOctets only once the chunk completes. For "BDAT 100" followed by
// "BDAT 50 LAST", the second state sees 100 and is not first, so only the first chunk writes the
// envelope header. A null parser gives false.
amSMTP_CommandParser_State_Chunking::amSMTP_CommandParser_State_Chunking(amSMTP_CommandParser* parser,
                                                                         uint64_t chunkSize)
    : amSMTP_CommandParser_State_ReceiveData(parser),
      m_nReceivedInChunk(0),
      m_nChunkSize(chunkSize),
      m_bFirstChunk(parser != nullptr && parser->GetData().messageOctets == 0) {}

// With a nonzero size, octets that arrived behind the BDAT line are consumed before any read
// starts. A zero size reads nothing, because the chunk has no octets.
void amSMTP_CommandParser_State_Chunking::OnEnter(amReceiveSocketConnection& conn) {
  conn.KeepAlive();
  if (m_nChunkSize > 0) {
    if (m_pCommandParser->GetPendingLength() == 0) {
      ReadMore(conn);
      return;
    }
    // No octets are added here; the call has the parser run its pending input through ParseLines,
    // which here is ParseChunk, and AfterInput then acts on the result.
    m_pCommandParser->AddReceivedData(nullptr, 0);
    AfterInput(conn);
    return;
  }
  // "BDAT 0 LAST": the message ends with what earlier chunks brought.
  amSMTP_CommandParserData& data = m_pCommandParser->GetData();
  // Flush releases into m_PendingBlock whatever the renamer held back from earlier chunks. If
  // anything comes out it is written first, and OnFileWriteComplete finishes the message because
  // the last-chunk flag is set.
  m_pCommandParser->SetLastChunkReceived();
  m_pCommandParser->FlushStatistics();
  data.bdatRenamer.Flush(m_PendingBlock);
  if (m_PendingBlock.empty()) {
    FinishChunkedMessage(conn);
  } else {
    WritePending(conn);
  }
}

void amSMTP_CommandParser_State_Chunking::OnReadComplete(amReceiveSocketConnection& conn, uint32_t bytes) {
  CountReceivedBytes(bytes);
  m_pCommandParser->AddReceivedData(m_pReadBuffer.get(), bytes);
  AfterInput(conn);
}

void amSMTP_CommandParser_State_Chunking::ParseLines(CBufferEx<char>& input, amSMTP_ResponseList& replies,
                                                     amReceiveSocketConnection* conn) {
  ParseChunk(input, replies, conn);
}

void amSMTP_CommandParser_State_Chunking::ParseChunk(CBufferEx<char>& input, amSMTP_ResponseList& replies,
                                                     amReceiveSocketConnection* conn) {
  // take never exceeds what the chunk still needs, so octets beyond it stay in the input for the
  // next command. With a chunk of 1000, 600 already received and 700 buffered, take is 400 and 300
  // octets are left.
  const uint64_t remaining = m_nChunkSize - m_nReceivedInChunk;
  const size_t take = static_cast<size_t>(std::min<uint64_t>(remaining, static_cast<uint64_t>(input.GetLength())));
  const std::string octets(input.GetData(), take);
  input.Delete(0, static_cast<int>(take));
  m_nReceivedInChunk += take;
  amSMTP_CommandParserData& data = m_pCommandParser->GetData();
  const bool complete = IsComplete();
  // A whole chunk is progress, and so is every kProgressBytes of one: a chunk dripped an octet at a time
  // does not keep the session open.
  NoteProgress(conn, take, complete);
  if (complete) {
    // Only a finished chunk adds to messageOctets, and only then can a LAST chunk mark the end of
    // the message.
    data.messageOctets += m_nChunkSize;
    if (data.lastChunk != 0) {
      m_pCommandParser->SetLastChunkReceived();
      m_pCommandParser->FlushStatistics();
    }
  }
  // While a refusal is held, the chunk's octets are only counted and dropped; the reply joins the
  // queue once the chunk is complete.
  if (m_pHeldReply) {
    if (complete) replies.push_back(std::move(m_pHeldReply));
    return;
  }
  if (m_bAsyncFileWritePending) {
    Tracer::Assert("!m_bAsyncFileWritePending", __FILE__, 121);
    return;
  }
  // With no open file, because the message was refused earlier or no file was opened, the octets
  // are dropped after counting.
  if (conn == nullptr || !conn->IsFileOpen()) return;
  std::string block;
  // The renamer may keep back octets whose field is still undecided. Only the LAST chunk flushes
  // them, so held octets can pass into the next chunk's block.
  data.bdatRenamer.Process(octets.data(), octets.size(), block);
  if (complete && data.lastChunk != 0) data.bdatRenamer.Flush(block);
  m_PendingBlock += block;
  data.messageGuard.incrementReceivedData(take);
  std::unique_ptr<amSMTP_Response> reply = CheckMessageFileSize(*conn);
  if (!reply) reply = CheckTrueSource(*conn, block.data(), static_cast<uint32_t>(block.size()));
  if (!reply) return;
  reply->SetClose();
  conn->NotifyRefusal(refusal::kOther, *reply);
  DeleteMessageFile(*conn, "amSMTP_CommandParser_State_Chunking::ParseChunk");
  m_PendingBlock.clear();
  data.m_bDone = 1;
  // The rest of the chunk is read and dropped first, unless the refusal ends the session.
  if (reply->GetCode() < 500 || complete) {
    replies.push_back(std::move(reply));
  } else {
    m_pHeldReply = std::move(reply);
  }
}

void amSMTP_CommandParser_State_Chunking::AfterInput(amReceiveSocketConnection& conn) {
  if (m_pCommandParser->HasReplies()) {
    if (m_bAsyncFileWritePending) Tracer::Assert("!m_bAsyncFileWritePending", __FILE__, 276);
    Answer(m_pCommandParser->PopReply());
    return;
  }
  // A held refusal or a closed file means the rest of the chunk is only drained, so reading goes
  // on without any write.
  if (m_pHeldReply || !conn.IsFileOpen()) {
    ReadMore(conn);
    return;
  }
  // The header goes in front of m_PendingBlock before the first write of the first chunk; later
  // chunk states have m_bFirstChunk false and add none.
  if (!m_bHeaderWritten && m_bFirstChunk) MakeSMTPFileHeader(conn, *conn.GetConfig());
  const bool last = m_pCommandParser->IsLastChunkReceived();
  // Small amounts are batched: with fewer than kReadSize octets pending and the chunk unfinished,
  // another read starts instead of a small write.
  if (m_PendingBlock.size() < kReadSize && !last && !IsComplete()) {
    ReadMore(conn);
    return;
  }
  if (!m_PendingBlock.empty()) {
    WritePending(conn);
  } else if (last) {
    FinishChunkedMessage(conn);
  } else {
    // Every octet of the chunk is held back for the next one (a field name not yet decided).
    OnFileWriteComplete(conn, 0);
  }
}

void amSMTP_CommandParser_State_Chunking::ReadMore(amReceiveSocketConnection& conn) { StartRead(conn); }

// A null reply from WriteToFile means the asynchronous write started and OnFileWriteComplete
// continues. Any reply is a refusal.
void amSMTP_CommandParser_State_Chunking::WritePending(amReceiveSocketConnection& conn) {
  std::unique_ptr<amSMTP_Response> reply =
      WriteToFile(conn, m_PendingBlock.data(), static_cast<uint32_t>(m_PendingBlock.size()));
  if (!reply) return;
  RefuseChunk(conn, std::move(reply));
}

// The write state is reset so that no part of the dropped block is written later. The reply then
// follows the same rule as in ParseChunk, and ParseChunk releases a held reply once the rest of
// the chunk has been read.
void amSMTP_CommandParser_State_Chunking::RefuseChunk(amReceiveSocketConnection& conn,
                                                      std::unique_ptr<amSMTP_Response> reply) {
  m_bAsyncFileWritePending = false;
  m_nBlockBytesWritten = 0;
  m_PendingBlock.clear();
  conn.GetParserData().m_bDone = 1;
  DeleteMessageFile(conn, "amSMTP_CommandParser_State_Chunking::RefuseChunk");
  reply->SetClose();
  conn.NotifyRefusal(refusal::kOther, *reply);
  if (reply->GetCode() < 500 || IsComplete()) {
    Answer(std::move(reply));
    return;
  }
  m_pHeldReply = std::move(reply);
  ReadMore(conn);
}

void amSMTP_CommandParser_State_Chunking::OnNotify(amReceiveSocketConnection& conn, uint32_t value) {
  // A commit result is handled first. A write-error notification counts only while a write is
  // outstanding; other values are ignored.
  if (std::unique_ptr<amSMTP_Response> reply; TakeCommitResult(conn, value, reply)) {
    AnswerLastChunk(std::move(reply));
    return;
  }
  if (value != kNotifyFileWriteError || !m_bAsyncFileWritePending) return;
  amSMTP_CommandParserData& data = conn.GetParserData();
  LogResourceMessage(GetReceiveMessageModule(), LogCategory::kService, LogSeverity::kNormal,
                     MSG_TEMPORARY_FILE_WRITE_ERROR, data.connectionId, data.tempFilePath.GetString(),
                     L"the write did not complete");
  RefuseChunk(conn, LocalErrorReply());
}

// Writes may complete partially: with 10000 octets pending and 4096 written, the next write starts
// 4096 octets in and covers 5904. data.fileSize is also the file offset that WriteToFile writes
// at.
void amSMTP_CommandParser_State_Chunking::OnFileWriteComplete(amReceiveSocketConnection& conn, uint32_t bytes) {
  amSMTP_CommandParserData& data = conn.GetParserData();
  m_nBlockBytesWritten += bytes;
  data.fileSize += bytes;
  m_bAsyncFileWritePending = false;
  if (m_nBlockBytesWritten < m_PendingBlock.size()) {
    std::unique_ptr<amSMTP_Response> reply =
        WriteToFile(conn, m_PendingBlock.data() + m_nBlockBytesWritten,
                    static_cast<uint32_t>(m_PendingBlock.size() - m_nBlockBytesWritten));
    if (reply) RefuseChunk(conn, std::move(reply));
    return;
  }
  m_PendingBlock.clear();
  m_nBlockBytesWritten = 0;
  if (m_pCommandParser->IsLastChunkReceived()) {
    FinishChunkedMessage(conn);
    return;
  }
  if (!IsComplete()) {
    ReadMore(conn);
    return;
  }
  // The temp file is handed to the parser data, so this state's destructor, which removes
  // unsettled files, leaves it for the next chunk.
  KeepFileBetweenChunks(data);
  // The count is this chunk's size, not the message total: "BDAT 1000" is answered "1000 octets
  // received".
  const std::string count = std::to_string(m_nChunkSize);
  Answer(amSMTP_ResponseFactory::Instance().Create(250, "%s octets received", count.c_str()));
}

void amSMTP_CommandParser_State_Chunking::FinishChunkedMessage(amReceiveSocketConnection& conn) {
  // Taken before FinishMessage, because the reply may only be built later in OnNotify, after the
  // commit.
  m_strMessageOctets = std::to_string(conn.GetParserData().messageOctets);
  std::unique_ptr<amSMTP_Response> reply = FinishMessage(conn);
  if (!reply) return;  // the hand-off's commit answers (OnNotify)
  AnswerLastChunk(std::move(reply));
}

void amSMTP_CommandParser_State_Chunking::AnswerLastChunk(std::unique_ptr<amSMTP_Response> reply) {
  // Only a 250 is reworded; a failure such as the 451 of a failed hand-off passes unchanged.
  // Clearing the last-chunk flag lets the next message start fresh.
  if (reply && reply->GetCode() == 250) {
    reply = amSMTP_ResponseFactory::Instance().Create(250, "Message OK, %s octets received", m_strMessageOctets.c_str());
    Tracer::TraceLocation("amSMTP_Command::Process(): %s\n", reply->GetBuffer());
  }
  m_pCommandParser->ClearLastChunkReceived();
  Answer(std::move(reply));
}

void amSMTP_CommandParser_State_Chunking::Answer(std::unique_ptr<amSMTP_Response> reply) {
  ChangeState(std::make_unique<amSMTP_CommandParser_State_SendResponse>(m_pCommandParser, std::move(reply)));
}
