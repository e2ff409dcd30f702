// NOOP.
#include "receiveservice/smtp/amSMTP_Command_NOOP.h"

#include "receiveservice/base/ServiceLog.h"
#include "receiveservice/smtp/amReceiveSocketConnection.h"
#include "receiveservice/smtp/amSMTP_CommandParserData.h"
#include "receiveservice/smtp/amSMTP_ResponseFactory.h"

#include "generated/ORDARCV_messages.h"

using namespace ordarcv;

// Changes no session state: it only writes a detail-level command log entry with the connection id
// and answers 250.
std::unique_ptr<amSMTP_Response> amSMTP_Command_NOOP::ProcessCommand(amReceiveSocketConnection& conn) {
  LogResourceMessage(GetReceiveMessageModule(), LogCategory::kCommand, LogSeverity::kDetail, MSG_NOOP,
                     conn.GetParserData().connectionId);
  // The factory singleton builds the reply, and the caller owns the response it returns.
  return amSMTP_ResponseFactory::Instance().Create(250, "OK");
}
