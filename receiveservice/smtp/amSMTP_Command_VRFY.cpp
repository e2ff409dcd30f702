// VRFY is not offered.
#include "receiveservice/smtp/amSMTP_Command_VRFY.h"

#include "receiveservice/smtp/amSMTP_ResponseFactory.h"

// Ignores the connection and any argument: every VRFY gets the same 502 and changes no session
// state.
std::unique_ptr<amSMTP_Response> amSMTP_Command_VRFY::ProcessCommand(amReceiveSocketConnection&) {
  return amSMTP_ResponseFactory::Instance().Create(502, "This function has not been implemented yet");
}
