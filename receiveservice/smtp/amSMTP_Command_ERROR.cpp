// The answer to every verb the registry does not know.
#include "receiveservice/smtp/amSMTP_Command_ERROR.h"

#include "receiveservice/base/ServiceLog.h"
#include "receiveservice/smtp/amReceiveSocketConnection.h"
#include "receiveservice/smtp/amSMTP_CommandParserData.h"
#include "receiveservice/smtp/amSMTP_ResponseFactory.h"

#include "generated/ORDARCV_messages.h"

using namespace ordarcv;

// Two records are logged, the command event and the not-supported note. The id passed is
// GetCommandId(), which is kERROR for this class, not the verb the client sent. The 500 does not
// close the session.
std::unique_ptr<amSMTP_Response> amSMTP_Command_ERROR::ProcessCommand(amReceiveSocketConnection& conn) {
  const int session = conn.GetParserData().connectionId;
  LogResourceMessage(GetReceiveMessageModule(), LogCategory::kCommand, LogSeverity::kDetail, MSG_COMMAND_ERROR,
                     session);
  LogResourceMessage(GetReceiveMessageModule(), LogCategory::kCommandError, LogSeverity::kDetail,
                     MSG_COMMAND_NOT_SUPPORTED, session, static_cast<int>(GetCommandId()));
  return amSMTP_ResponseFactory::Instance().Create(500, "Command not recognized");
}
