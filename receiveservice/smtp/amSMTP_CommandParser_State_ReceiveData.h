// The parser state between the reply to DATA and the end of the message: reads the body in blocks of 32768
// bytes, unstuffs it, renames the sender's envelope lines, checks the true source and the size limits, writes
// the envelope header and the body into the temporary message file and, at the end, hands the file to the
// queue folder and answers 250 only once it is durably there.
//
// A refusal that ends the session (421) is sent at once; any other refusal (552, 451) is held while the
// rest of the body is read and discarded, and sent after the end-of-data line, so the body is never read
// as commands. A failed write or hand-off answers 451 and leaves no file behind.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "receiveservice/smtp/amSMTP_CommandParser_State.h"
#include "receiveservice/smtp/amSMTP_DataUnstuffer.h"

class amSMTP_CommandParserData;
class amSMTP_Response;
class amSMTP_ServerConfig;
class amReceiveSocketConnection;

class amSMTP_CommandParser_State_ReceiveData : public amSMTP_CommandParser_State {
 public:
  static constexpr int kStateId = 4;
  static constexpr uint32_t kReadSize = 32768;  // amReadBufferCache::kBufferSize
  static constexpr int kHeaderEndMarkerCount = 28;
  // The end of what a message file offset can address (the largest off_t): a write past it is refused.
  static constexpr uint64_t kMaxFileOffset = 0x7FFFFFFFFFFFFFFFull;
  // Data without a line end that counts as progress for the inactivity timer.
  static constexpr size_t kProgressBytes = 1024;
  // The value of OnNotify with which the connection reports a failed file write.
  static constexpr uint32_t kNotifyFileWriteError = 1;
  // The values of OnNotify with which the group commit of a hand-off reports: the message is on disk, it
  // could not be made durable (and is no longer queued), or nothing (a hand-off that never started).
  static constexpr uint32_t kNotifyCommitted = 2;
  static constexpr uint32_t kNotifyCommitFailed = 3;
  static constexpr uint32_t kNotifyNothing = 4;
  // The 28 byte sequences that may end a message's header section, in search order.
  static const char* const HeaderEndMarkers[kHeaderEndMarkerCount];

  explicit amSMTP_CommandParser_State_ReceiveData(amSMTP_CommandParser* parser);
  ~amSMTP_CommandParser_State_ReceiveData() override;

  int GetStateId() override { return kStateId; }
  void OnReadComplete(amReceiveSocketConnection& conn, uint32_t bytes) override;
  void OnFileWriteComplete(amReceiveSocketConnection& conn, uint32_t bytes) override;
  void OnEnter(amReceiveSocketConnection& conn) override;
  std::unique_ptr<amSMTP_Response> ProcessCommand(amReceiveSocketConnection& conn, amSMTP_Command& command) override;
  // The line assembly of this state is ProcessData.
  void ParseLines(CBufferEx<char>& input, amSMTP_ResponseList& replies, amReceiveSocketConnection* conn) override;
  // kNotifyFileWriteError: a file write failed (disk full, ...); the message is dropped with 451.
  void OnNotify(amReceiveSocketConnection& conn, uint32_t value) override;

  // The body bytes of `input` into m_PendingBlock; consumed bytes leave `input`; a refusal goes to `replies`.
  void ProcessData(CBufferEx<char>& input, amSMTP_ResponseList& replies, amReceiveSocketConnection* conn);

  // The shared end-of-data routines (also used by the chunking state); a returned reply is owned by the
  // caller.
  void MakeSMTPFileHeader(amReceiveSocketConnection& conn, const amSMTP_ServerConfig& config);
  std::unique_ptr<amSMTP_Response> CheckMessageFileSize(amReceiveSocketConnection& conn);
  std::unique_ptr<amSMTP_Response> CheckTrueSource(amReceiveSocketConnection& conn, const char* block, uint32_t length);
  std::unique_ptr<amSMTP_Response> WriteToFile(amReceiveSocketConnection& conn, const char* data, uint32_t length);
  // Closes and hands the file to the queue folder; the 250 "OK" once it is there, else 451 with the
  // file removed. Null while the hand-off waits for its commit: the reply is then sent when the commit's
  // notification arrives.
  std::unique_ptr<amSMTP_Response> FinishMessage(amReceiveSocketConnection& conn);
  // A commit notification (OnNotify) of the hand-off that FinishMessage left waiting: true with its reply
  // (250 "OK", or 451), the message's envelope forgotten; false for any other notification.
  bool TakeCommitResult(amReceiveSocketConnection& conn, uint32_t value, std::unique_ptr<amSMTP_Response>& reply);

  // The index of the first HeaderEndMarkers entry found in `block` and its position; -1 when none is.
  static int FindHeaderEnd(const char* block, size_t length, size_t& position);
  // Deletes `path` only while it is still the file of that device and inode: the name follows the socket
  // handle, so a later session may have made its own under it.
  static void RemoveIfUnchanged(const std::string& path, uint64_t device, uint64_t inode);

 protected:
  // The chunking state keeps the message file between chunks: its removal, should the session end before
  // the last chunk, passes to the session's data.
  void KeepFileBetweenChunks(amSMTP_CommandParserData& data);

  bool StartRead(amReceiveSocketConnection& conn);
  void SendReply(amReceiveSocketConnection& conn, std::unique_ptr<amSMTP_Response> reply);
  // Drops the message file and keeps reading to the end of the data, then sends `reply`; a reply below 500
  // is sent at once.
  void Refuse(amReceiveSocketConnection& conn, std::unique_ptr<amSMTP_Response> reply);
  // `routine` names the caller in the trace of a failed deletion.
  void DeleteMessageFile(amReceiveSocketConnection& conn, const char* routine);
  void AfterBlock(amReceiveSocketConnection& conn);
  // The refusal for the guard's verdict on the true source (recorded); null when it has none.
  std::unique_ptr<amSMTP_Response> TrueSourceReply(amReceiveSocketConnection& conn);
  // Sender authentication against the true source IP when the configuration asks for it: the refusal of a
  // failed sender (failed set), or null; a passing check adds its header lines to the message.
  std::unique_ptr<amSMTP_Response> CheckTrueSourceSPF(amReceiveSocketConnection& conn, bool& failed);
  // A write could not start or failed: the message is dropped and `reply` (451 when null) answered.
  void FailWrite(amReceiveSocketConnection& conn, std::unique_ptr<amSMTP_Response> reply);
  // Every byte is written: FinishMessage and its reply.
  void CompleteMessage(amReceiveSocketConnection& conn);
  // Moves the message file into the queue folder: null while its commit is under way, else the reply of
  // Committed, or 451 with the file removed.
  std::unique_ptr<amSMTP_Response> HandOff(amReceiveSocketConnection& conn);
  // The handed-off message is durable (`synced`): recorded, counted, 250 "OK"; or it is not: 451.
  std::unique_ptr<amSMTP_Response> Committed(amReceiveSocketConnection& conn, bool synced);
  // Forgets the finished message's envelope in the parser data.
  static void ClearMessage(amSMTP_CommandParserData& data);
  // The receive-log record of the message.
  void LogReceivedMessage(amReceiveSocketConnection& conn, const std::wstring& timeText, int64_t fileSize);
  // The 451 for a message that could not be stored.
  static std::unique_ptr<amSMTP_Response> LocalErrorReply();
  bool IsEndSeen() const;

  bool m_bAsyncFileWritePending;
  bool m_bHeaderWritten;
  bool m_bHeaderEndSeen;
  uint32_t m_nHeaderLength;
  std::wstring m_strMessageGUID;
  uint32_t m_nBlockBytesWritten;
  std::unique_ptr<char[]> m_pReadBuffer;
  std::string m_PendingBlock;
  amSMTP_DataUnstuffer m_Unstuffer;
  // The refusal held until the end-of-data line while the rest of the body is discarded.
  std::unique_ptr<amSMTP_Response> m_pDeferredReply;
  bool m_bDiscarding;
  // Progress restarts the inactivity timer, never a mere read: `consumed` more octets, and whether they
  // made a unit of progress of their own (a line, a chunk). Every kProgressBytes octets count too.
  void NoteProgress(amReceiveSocketConnection* conn, size_t consumed, bool unitDone);
  size_t m_nBytesSinceProgress = 0;
  bool m_bProgressCR = false;  // the last octet consumed was a CR: an LF first in the next ends a line
  // The temporary file of this message (UTF-8) until it is handed off or deleted; a session that ends
  // in the middle of the data removes it with this state.
  std::string m_strUnsettledFile;
  // Its identity, so that nothing but this file is ever removed under its name.
  uint64_t m_nUnsettledDevice = 0;
  uint64_t m_nUnsettledInode = 0;
  // The hand-off waiting for its commit, and what its record needs then.
  bool m_bCommitPending = false;
  std::wstring m_strCommitTime;
  int64_t m_nCommitFileSize = 0;
  std::wstring m_strHandedOffName;
  std::wstring m_strHandedOffPath;
};
