// The AUTH exchange state; see the header.
#include "receiveservice/smtp/amSMTP_CommandParser_State_ProcessAuthentication.h"

#include "receiveservice/smtp/CSMTPAuthentication.h"
#include "receiveservice/smtp/amReceiveSocketConnection.h"
#include "receiveservice/smtp/amSMTP_Command.h"
#include "receiveservice/smtp/amSMTP_CommandParser.h"
#include "receiveservice/smtp/amSMTP_Command_AUTH.h"
#include "receiveservice/smtp/amSMTP_ResponseFactory.h"
#include "receiveservice/smtp/amSMTP_ServerConfig.h"

amSMTP_CommandParser_State_ProcessAuthentication::amSMTP_CommandParser_State_ProcessAuthentication(
    amSMTP_CommandParser* parser)
    : amSMTP_CommandParser_State_WaitForCommand(parser) {}

// A new CSMTPAuthentication is built for every line, so the exchange's progress lives only in
// data.authExchange and data.authMechanism. Each line is appended and the whole list is passed to
// the mechanism again. The guessing check runs before the line is stored.
std::unique_ptr<amSMTP_Response> amSMTP_CommandParser_State_ProcessAuthentication::ProcessCommand(
    amReceiveSocketConnection& conn, amSMTP_Command& command) {
  amSMTP_CommandParserData& data = m_pCommandParser->GetData();
  data.endedCleanly = 0;
  // "*" cancels the exchange; the next line is a command again.
  if (command.GetArguments() == "*") {
    data.authExchange.clear();
    data.authMechanism = 0;
    return amSMTP_ResponseFactory::Instance().Create(501, "Authentication cancelled");
  }
  if (std::unique_ptr<amSMTP_Response> refusal = amSMTP_Command_AUTH::RefuseGuessing(conn)) return refusal;
  data.authExchange.push_back(command.GetArguments());
  CSMTPAuthentication mechanisms;
  CBufferEx<char> out;
  const int result = mechanisms.Process(data.authMechanism, data.authExchange, out,
                                        conn.GetConfig()->config.getAuthenticatedUsers());
  if (result == CSMTPAuthentication::kMoreInput) {
    if (data.authExchange.size() == 1) {
      m_pCommandParser->SetNextState(std::make_unique<amSMTP_CommandParser_State_ProcessAuthentication>(m_pCommandParser));
    }
    // The challenge goes through "%s", so a percent sign in it is never read as a format
    // directive.
    return amSMTP_ResponseFactory::Instance().Create(334, "%s", out.GetString());
  }
  // Conclude turns every result other than kMoreInput into the final reply.
  return amSMTP_Command_AUTH::Conclude(conn, result, out);
}
