// Sender authentication of a session's message; see SessionAuthentication.h.
#include "receiveservice/smtp/SessionAuthentication.h"

#include "family/amsenderauth/amEmailAuthManager.h"
#include "receiveservice/base/ServiceLog.h"
#include "receiveservice/smtp/RcvEmailAuthContextAdapter.h"
#include "receiveservice/smtp/amReceiveSocketConnection.h"
#include "receiveservice/smtp/amSMTP_CommandParser.h"
#include "receiveservice/smtp/amSMTP_ServerConfig.h"

#include "generated/ORDARCV_messages.h"

using namespace ordarcv;

SessionAuthOutcome AuthenticateSession(amReceiveSocketConnection& conn, int stage) {
  amSMTP_CommandParserData& data = conn.GetParserData();
  RcvEmailAuthContextAdapter context(&conn.GetGuard(), &data.messageGuard);
  SessionAuthOutcome outcome;
  outcome.passed = amEmailAuthManager::GetInstance()->Authenticate(
      stage, &context, conn.GetConfig()->config.getEmailAuthenticationObjects(), outcome.code, outcome.replyText,
      outcome.logText, outcome.deniedText, outcome.headerLines);
  return outcome;
}

void KeepPassedAuthentication(amReceiveSocketConnection& conn, SessionAuthOutcome& outcome) {
  amSMTP_CommandParserData& data = conn.GetParserData();
  for (CBufferEx<char>& line : outcome.headerLines) data.extraEnvelopeLines.push_back(std::move(line));
  outcome.headerLines.clear();
  if (outcome.logText.IsEmpty()) return;
  LogResourceMessage(GetReceiveMessageModule(), LogCategory::kRefusal, LogSeverity::kNormal, MSG_SESSION_NOTE,
                     data.connectionId, outcome.logText.GetString());
  conn.LogDeniedConnection(refusal::kSenderAuthentication, outcome.deniedText.GetStdString(), false);
}
