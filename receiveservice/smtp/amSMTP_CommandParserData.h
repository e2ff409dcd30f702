// The per-session data of the SMTP state machine that commands and states read and set: the session's
// MessageGuard, the envelope of the current transaction, the allowed-command mask and hello flags, and the
// session's bookkeeping marks.
#pragma once

#include <cstdint>
#include <ctime>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "family/bytebuf/BufferEx.h"
#include "platform/win/Guid.h"
#include "platform/win/WinTypes.h"
#include "receivepolicy/MessageGuard.h"
#include "receiveservice/smtp/amEnvelopeFieldRenamer.h"

class CRLPData;
class ReceiveServiceConfig;

class amSMTP_CommandParserData {
 public:
  // helloFlags bits.
  static constexpr int kHelloEhlo = 0x1;
  static constexpr int kHello8BitMime = 0x2;

  // The configuration must outlive the data (the session's snapshot holds it).
  explicit amSMTP_CommandParserData(const ReceiveServiceConfig& config);
  virtual ~amSMTP_CommandParserData();
  amSMTP_CommandParserData(const amSMTP_CommandParserData&) = delete;
  amSMTP_CommandParserData& operator=(const amSMTP_CommandParserData&) = delete;

  // Ends the current transaction: envelope and per-message values cleared, transactionClosed and
  // sequenceUpdate back to 1, the Received-lines data forgotten.
  void ResetTransaction();
  // After STARTTLS: ResetTransaction, no hello flags, no AUTH exchange, the base command mask (the client
  // must greet again).
  void ResetAfterTls();

  MessageGuard messageGuard;

  // The envelope of the current transaction (cleared by ResetTransaction).
  uint32_t mailAccepted = 0;        // 1 once MAIL accepted a sender; DATA and BDAT need it
  uint32_t transactionCommand = 0;  // the command that opened the transaction (MAIL: 0x4)
  uint32_t recipientCount = 0;      // accepted RCPTs
  uint64_t fileSize = 0;            // running size of the message file: the offset of the next write
  CBufferEx<char> senderAddress;    // MAIL's path as written into the envelope lines
  CBufferEx<char> recipientList;    // the accepted RCPT paths joined by "; "
  CBufferEx<char> commandText;      // the current command's text for traces
  CBufferEx<char> receivedLines;    // raw bytes kept for the Received-line check

  int bdatTransfer = 0;  // the message is being sent with BDAT
  uint32_t allowedCommands;
  int helloFlags = 0;

  GUID messageGUID{};                // filled with the final name by the unique-name function
  CBufferEx<wchar_t> tempFilePath;   // the message file in the receive folder
  CBufferEx<wchar_t> finalFilePath;  // the name in the queue folder

  int connectionId = 0;  // the session number of the service log ("R[%1!d!]")
  uint64_t writtenOctets = 0;
  int messageFinished = 0;  // the current message was handed on
  int m_bDone = 0;
  std::wstring peerIP;
  std::wstring helloName = L"Unknown";
  std::wstring authUser = L"Unknown";
  int64_t lastActivity;
  std::wstring currentLine;
  int lastReplyCode = 200;
  int authMechanism = 0;  // the AUTH exchange under way (CSMTPAuthentication's numbers); 0 when none
  std::list<CBufferEx<char>> authExchange;
  int transactionClosed = 1;  // 0 from an accepted MAIL until the message is handed off or the transaction reset
  int sequenceUpdate = 1;
  // The message file between BDAT chunks (its name, device and inode), removed if the session ends there.
  std::string chunkFile;
  uint64_t chunkFileDevice = 0;
  uint64_t chunkFileInode = 0;
  // Renames the sender's X-Envelope-To fields across the chunks of a BDAT message.
  amEnvelopeFieldRenamer bdatRenamer;
  uint64_t messageOctets = 0;  // octets of the current message over all its BDAT chunks
  int lastChunk = 0;
  int messagesInSession = 0;
  int endedCleanly = 0;
  int authAttempts = 0;
  bool tlsActive = false;
  bool startTlsOffered = false;
  // The Received-lines data of the current message, with its IP address parser.
  std::unique_ptr<CRLPData> receivedLinesData;
  // Header lines that sender authentication asks to add to the message, in order, without line ends.
  std::vector<CBufferEx<char>> extraEnvelopeLines;
};
