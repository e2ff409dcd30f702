// QUIT: 221, after which the send-response state closes the connection.
#include "receiveservice/smtp/amSMTP_Command_QUIT.h"

#include "receiveservice/smtp/amReceiveSocketConnection.h"
#include "receiveservice/smtp/amSMTP_CommandParserData.h"
#include "receiveservice/smtp/amSMTP_ResponseFactory.h"

std::unique_ptr<amSMTP_Response> amSMTP_Command_QUIT::ProcessCommand(amReceiveSocketConnection& conn) {
  // The done flag in the parser data is set first, so it is set even when the factory returns no
  // reply.
  conn.GetParserData().m_bDone = 1;
  std::unique_ptr<amSMTP_Response> reply = amSMTP_ResponseFactory::Instance().Create(221, "closing connection. Goodbye!");
  // SetClose is called only on a reply the factory produced; a null reply is returned as it is.
  if (reply) reply->SetClose();
  return reply;
}
