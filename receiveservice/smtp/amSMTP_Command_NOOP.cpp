// NOOP.
#include "receiveservice/smtp/amSMTP_Command_NOOP.h"

#include "receiveservice/service/ServiceLog.h"
#include "receiveservice/smtp/amReceiveSocketConnection.h"
#include "receiveservice/smtp/amSMTP_CommandParserData.h"
#include "receiveservice/smtp/amSMTP_ResponseFactory.h"

std::unique_ptr<amSMTP_Response> amSMTP_Command_NOOP::ProcessCommand(amReceiveSocketConnection& conn) {
  LogResourceMessage(GetReceiveMessageModule(), 0x17, 3, 0x40000035, conn.GetParserData().connectionId);
  return amSMTP_ResponseFactory::Instance().Create(250, "OK");
}
