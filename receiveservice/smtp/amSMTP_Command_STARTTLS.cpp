// STARTTLS; see the header.
#include "receiveservice/smtp/amSMTP_Command_STARTTLS.h"

#include "receiveservice/base/ReceiveServiceState.h"
#include "receiveservice/smtp/amReceiveSocketConnection.h"
#include "receiveservice/smtp/amSMTP_CommandParser.h"
#include "receiveservice/smtp/amSMTP_CommandParser_State_TLS_Handshake.h"
#include "receiveservice/smtp/amSMTP_ResponseFactory.h"
#include "receiveservice/smtp/amSMTP_ServerConfig.h"

std::unique_ptr<amSMTP_Response> amSMTP_Command_STARTTLS::ProcessCommand(amReceiveSocketConnection& conn) {
  amSMTP_CommandParserData& data = conn.GetParserData();
  amSMTP_ResponseFactory& factory = amSMTP_ResponseFactory::Instance();
  // The snapshot is tested for null first in the condition below, so the certificate flag is read
  // only from a real config.
  const std::shared_ptr<amSMTP_ServerConfig>& snapshot = conn.GetConfig();
  // A second handshake on a TLS stream is never started: such a STARTTLS is answered as a disabled one.
  if (!snapshot || snapshot->certificateInvalid.load() != 0 || !data.startTlsOffered || data.tlsActive ||
      conn.IsTLSActive() || !ReceiveServiceState::IsTLSAvailable()) {
    return factory.Create(500, "Command not recognized");
  }
  // Arguments are checked only after the offer checks, so a disabled STARTTLS with arguments still
  // gets 500.
  if (!arguments.IsEmpty()) return factory.Create(501, "Syntax error (no parameters allowed)");
  // Availability was already tested in the first condition, so this 454 is reached only if it
  // changes between the two calls.
  if (!ReceiveServiceState::IsTLSAvailable()) return factory.Create(454, "TLS temporarily unavailable");
  std::unique_ptr<amSMTP_Response> reply = factory.Create(220, "Go ahead");
  amSMTP_CommandParser& parser = conn.GetParser();
  // The handshake state is registered only once; a repeated STARTTLS while it is pending gets
  // another 220 without a new state.
  if (parser.GetStateId() != amSMTP_CommandParser_State_TLS_Handshake::kStateId) {
    parser.SetNextState(std::make_unique<amSMTP_CommandParser_State_TLS_Handshake>(&parser));
  }
  return reply;
}
