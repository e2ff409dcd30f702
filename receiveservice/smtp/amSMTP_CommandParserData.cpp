// The per-session data of the SMTP state machine.
#include "receiveservice/smtp/amSMTP_CommandParserData.h"

#include "family/rcvdlineparser/CRLIPAddressParserFactory.h"
#include "family/rcvdlineparser/CRLPData.h"
#include "receiveservice/smtp/amSMTP_Command.h"

// The session starts with the base command mask and its activity mark at the construction time, in
// seconds. It also gets a Received-lines data object holding a freshly created IP address parser.
amSMTP_CommandParserData::amSMTP_CommandParserData(const ReceiveServiceConfig& config)
    : messageGuard(config),
      allowedCommands(amSMTP_Command::BaseCommandMask()),
      lastActivity(static_cast<int64_t>(time(nullptr))),
      receivedLinesData(std::make_unique<CRLPData>(CRLIPAddressParserFactory::CreateIPAddressParser(0))) {}

amSMTP_CommandParserData::~amSMTP_CommandParserData() = default;

// Only per-transaction values are reset; session values such as hello flags, AUTH state,
// connection id, peer and message counts stay.
void amSMTP_CommandParserData::ResetTransaction() {
  mailAccepted = 0;
  transactionCommand = 0;
  recipientCount = 0;
  fileSize = 0;
  senderAddress.SetLength(0);
  recipientList.SetLength(0);
  commandText.SetLength(0);
  receivedLines.SetLength(0);
  bdatTransfer = 0;
  messageGUID = GUID{};
  tempFilePath.SetLength(0);
  finalFilePath.SetLength(0);
  writtenOctets = 0;
  messageFinished = 0;
  transactionClosed = 1;
  sequenceUpdate = 1;
  lastChunk = 0;
  messageOctets = 0;
  chunkFile.clear();
  // The renamer is replaced by a default-constructed one, so no renaming carries over to the next
  // BDAT message.
  bdatRenamer = amEnvelopeFieldRenamer();
  endedCleanly = 0;
  extraEnvelopeLines.clear();
  // The Received-lines data object is kept and only reset.
  if (receivedLinesData) receivedLinesData->Reset();
}

void amSMTP_CommandParserData::ResetAfterTls() {
  // The transaction is reset first, then the greeting and AUTH state; tlsActive is not touched
  // here.
  ResetTransaction();
  helloFlags = 0;
  authMechanism = 0;
  authExchange.clear();
  allowedCommands = amSMTP_Command::BaseCommandMask();
}
