// RSET: ends the transaction; it counts as a message for the per-connection message limit.
#include "receiveservice/smtp/amSMTP_Command_RSET.h"

#include "receivepolicy/ConnectionGuard.h"
#include "receiveservice/base/ReceiveServiceState.h"
#include "receiveservice/base/ServiceLog.h"
#include "receiveservice/smtp/amReceiveSocketConnection.h"
#include "receiveservice/smtp/amSMTP_CommandParser.h"
#include "receiveservice/smtp/amSMTP_CommandParserData.h"
#include "receiveservice/smtp/amSMTP_ResponseFactory.h"
#include "receiveservice/smtp/amSMTP_ServerConfig.h"

#include "generated/ORDARCV_messages.h"

using namespace ordarcv;

std::unique_ptr<amSMTP_Response> amSMTP_Command_RSET::ProcessCommand(amReceiveSocketConnection& conn) {
  amSMTP_ResponseFactory& replies = amSMTP_ResponseFactory::Instance();
  ConnectionGuard& guard = conn.GetGuard();
  // The message is counted before the block check, so the RSET that reaches the per-connection
  // message limit is itself refused with 421 and closes.
  guard.incrementMessagesRecieved();
  if (guard.getBlockState() == ConnectionGuard::BLOCK_MESSAGE_COUNT) {
    conn.GetParser().TraceSessionError(L"Blocking connection because max messages per connection exceeded");
    std::unique_ptr<amSMTP_Response> reply =
        replies.Create(421, "Terminating connection as maximum allowed messages have been received.");
    if (reply) reply->SetClose();
    return reply;
  }
  amSMTP_CommandParserData& data = conn.GetParserData();
  LogResourceMessage(GetReceiveMessageModule(), LogCategory::kCommand, LogSeverity::kDetail, MSG_RSET,
                     data.connectionId);
  // A message file still open belongs to an abandoned message: it is removed, not left in the receive folder.
  conn.AbandonMessage();
  // Keeps only the EHLO bit of the hello flags and clears every other flag.
  data.helloFlags &= amSMTP_CommandParserData::kHelloEhlo;
  // A paused service still resets the state but answers 421 and closes; a missing config gives an
  // empty server name.
  if (ReceiveServiceState::IsServicePaused()) {
    const char* serverName = conn.GetConfig() ? conn.GetConfig()->serverName.GetData() : "";
    std::unique_ptr<amSMTP_Response> reply = replies.Create(421, "%s is temporarily unavailable", serverName);
    if (reply) reply->SetClose();
    return reply;
  }
  // Only this path and the paused one log and reset; the blocked path skips both.
  return replies.Create(250, "Reset State");
}
