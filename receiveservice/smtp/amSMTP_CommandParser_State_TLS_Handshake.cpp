// The STARTTLS handshake state; see the header.
#include "receiveservice/smtp/amSMTP_CommandParser_State_TLS_Handshake.h"

#include "family/qelplatform/Tracer.h"
#include "receivepolicy/ConnectionGuard.h"
#include "receiveservice/smtp/amReceiveSocketConnection.h"
#include "receiveservice/smtp/amSMTP_CommandParser.h"
#include "receiveservice/smtp/amSMTP_CommandParser_State_WaitForCommand.h"

amSMTP_CommandParser_State_TLS_Handshake::amSMTP_CommandParser_State_TLS_Handshake(amSMTP_CommandParser* parser)
    : amSMTP_CommandParser_State(parser) {}

void amSMTP_CommandParser_State_TLS_Handshake::OnEnter(amReceiveSocketConnection& conn) {
  amSMTP_CommandParser& parser = *m_pCommandParser;
  // Plaintext pipelined behind STARTTLS must never run as if it had come inside TLS.
  if (parser.GetPendingLength() != 0) {
    Tracer::TraceLocation("R[%d] STARTTLS: %u plaintext bytes after the command discarded\n",
                          parser.GetData().connectionId, parser.GetPendingLength());
    parser.ClearInput();
  }
  // Line discarding left over from plaintext is switched off, so the first line read under TLS is
  // taken whole.
  parser.SetDiscardingLine(false);
  // The 220 has already gone out, so the session cannot go on in plaintext; if the switch fails,
  // the connection is closed.
  if (!conn.StartTLS(true)) {
    Tracer::Assert("pConnection->StartTLS()", __FILE__, 36);
    conn.Close();
    return;
  }
  amSMTP_CommandParserData& data = parser.GetData();
  // The session data is reset and the guard's authenticated mark cleared, so nothing learned in
  // plaintext carries into TLS.
  data.tlsActive = true;
  data.ResetAfterTls();
  conn.GetGuard().clearSessionAuthenticated();
  ChangeState(std::make_unique<amSMTP_CommandParser_State_WaitForCommand>(m_pCommandParser));
}

std::unique_ptr<amSMTP_Response> amSMTP_CommandParser_State_TLS_Handshake::ProcessCommand(amReceiveSocketConnection&,
                                                                                         amSMTP_Command&) {
  // Gives no reply; this state hands over to WaitForCommand within OnEnter.
  return nullptr;
}
