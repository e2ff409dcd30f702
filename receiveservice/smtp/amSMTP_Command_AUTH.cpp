// AUTH; see the header.
#include "receiveservice/smtp/amSMTP_Command_AUTH.h"

#include "family/qelregistry/SMTPRegistry.h"
#include "platform/win/CodePage.h"
#include "receivepolicy/ConnectionGuard.h"
#include "receiveservice/base/ServiceLog.h"
#include "receiveservice/smtp/CSMTPAuthentication.h"
#include "receiveservice/smtp/amAuthFailureTable.h"
#include "receiveservice/smtp/amReceiveSocketConnection.h"
#include "receiveservice/smtp/amSMTP_CommandParser.h"
#include "receiveservice/smtp/amSMTP_CommandParser_State_ProcessAuthentication.h"
#include "receiveservice/smtp/amSMTP_ResponseFactory.h"
#include "receiveservice/smtp/amSMTP_ServerConfig.h"

#include "generated/ORDARCV_messages.h"

using namespace ordarcv;

namespace {

const char kNotRecognized[] = "Command not recognized";

// The failures of one address, over all its sessions, after which its AUTH is refused for a while.
int AddressFailureLimit() {
  const int perSession = SMTPRegistry().getMaxAuthenticationAttempts();
  // A registry maximum below 1 counts as 1, so the address limit is at least 3; a maximum of 5
  // gives 15.
  return (perSession < 1 ? 1 : perSession) * 3;
}

// The reply for AUTH switched off, a disabled mechanism or an unknown mechanism word.
std::unique_ptr<amSMTP_Response> NotRecognized() { return amSMTP_ResponseFactory::Instance().Create(504, kNotRecognized); }

// The mechanism word of the arguments, upper-cased, and what follows its first blank.
void SplitArguments(const CBufferEx<char>& arguments, CBufferEx<char>& mechanism, CBufferEx<char>& initial) {
  // Only the first blank splits. "plain abc" gives "PLAIN" and "abc", "login a b" gives "LOGIN"
  // and "a b", and with no blank the initial part is empty.
  const int blank = arguments.Find(' ');
  mechanism = blank < 0 ? arguments : arguments.Left(blank);
  mechanism.MakeUpper();
  initial = blank < 0 ? CBufferEx<char>() : arguments.Mid(blank + 1);
}

}  // namespace

void amSMTP_Command_AUTH::AwaitNextLine(amReceiveSocketConnection& conn) {
  amSMTP_CommandParser& parser = conn.GetParser();
  // The state is only registered here. The caller's reply is written first, and SendResponse's
  // Finish then switches to it.
  if (parser.GetStateId() != amSMTP_CommandParser_State::kProcessAuthentication) {
    parser.SetNextState(std::make_unique<amSMTP_CommandParser_State_ProcessAuthentication>(&parser));
  }
}

bool amSMTP_Command_AUTH::Offered(const ReceiveServiceConfig& config) {
  // AUTH switched on with an empty user list is treated as not offered.
  return config.isAuthEnabled() && !config.getAuthenticatedUsers().empty();
}

bool amSMTP_Command_AUTH::EncryptionRequired(amReceiveSocketConnection& conn) {
  // A connection on the SMTPS port is exempt, like one that has completed STARTTLS.
  return conn.GetGuard().isTLSRequired() && !conn.GetParserData().tlsActive && !conn.IsSmtpsPort();
}

std::unique_ptr<amSMTP_Response> amSMTP_Command_AUTH::RefuseGuessing(amReceiveSocketConnection& conn) {
  amSMTP_CommandParserData& data = conn.GetParserData();
  const std::wstring& peerIP = conn.GetGuard().getPeerIP();
  bool first = false;
  // Refuse judges the address's failures against the limit at the current time. It sets `first` so
  // that the refusal is logged once rather than on every AUTH.
  if (!amAuthFailureTable::Instance().Refuse(peerIP, AddressFailureLimit(), amAuthFailureTable::Now(), first)) {
    return nullptr;
  }
  // The exchange under way is dropped, so the authentication state has nothing left to continue.
  data.authExchange.clear();
  data.authMechanism = 0;
  if (first)
    LogResourceMessage(GetReceiveMessageModule(), LogCategory::kRefusal, LogSeverity::kNormal, MSG_AUTH_MAX_ATTEMPTS,
                       data.connectionId, peerIP.c_str());
  return amSMTP_ResponseFactory::Instance().Create(454, "Temporary authentication failure");
}

std::unique_ptr<amSMTP_Response> amSMTP_Command_AUTH::Conclude(amReceiveSocketConnection& conn, int result,
                                                               const CBufferEx<char>& text) {
  amSMTP_CommandParserData& data = conn.GetParserData();
  ConnectionGuard& guard = conn.GetGuard();
  amSMTP_ResponseFactory& factory = amSMTP_ResponseFactory::Instance();
  HMODULE module = GetReceiveMessageModule();
  // The exchange is cleared on success and on failure alike, so no later line is taken as part of
  // it.
  data.authExchange.clear();
  data.authMechanism = 0;
  const std::wstring wideText = amwin::NarrowToWide(text.View());
  if (result == CSMTPAuthentication::kAuthenticated) {
    LogResourceMessage(module, LogCategory::kCommand, LogSeverity::kNormal, MSG_AUTH_SUCCEEDED, data.connectionId,
                       wideText.c_str(), data.peerIP.c_str());
    // After this mark, a second AUTH in the session gets 503.
    guard.setSessionAuthenticated();
    return factory.Create(235, "%s relaying authenticated", text.GetString());
  }
  // This per-session count grows on every failure, whatever the peer.
  ++data.authAttempts;
  // Every peer counts here, trusted or not: the address's failures over all its sessions.
  amAuthFailureTable::Instance().AddFailure(guard.getPeerIP(), amAuthFailureTable::Now());
  LogResourceMessage(module, LogCategory::kRefusal, LogSeverity::kNormal, MSG_AUTH_FAILED, data.connectionId,
                     wideText.c_str(), data.peerIP.c_str());
  // Only unknown peers are limited: trusted relays may retry without limit.
  if (guard.getConnectionClassification() == ConnectionGuard::UNKNOWN_PEER &&
      data.authAttempts >= SMTPRegistry().getMaxAuthenticationAttempts()) {
    LogResourceMessage(module, LogCategory::kRefusal, LogSeverity::kNormal, MSG_AUTH_MAX_ATTEMPTS, data.connectionId,
                       data.peerIP.c_str());
    std::unique_ptr<amSMTP_Response> reply = factory.Create(534, "Maximum AUTH attempts exceeded");
    reply->SetClose();
    conn.NotifyRefusal(refusal::kLimit, *reply);
    return reply;
  }
  return factory.Create(535, "authentication failed - %s", text.GetString());
}

std::unique_ptr<amSMTP_Response> amSMTP_Command_AUTH::StartLogin(amReceiveSocketConnection& conn,
                                                                 const CBufferEx<char>& initial) {
  amSMTP_CommandParserData& data = conn.GetParserData();
  CSMTPAuthentication mechanisms;
  // The mechanism is recorded and the state registered before any reply, so the next line
  // continues LOGIN.
  data.authMechanism = CSMTPAuthentication::kLogin;
  data.authExchange.clear();
  AwaitNextLine(conn);
  // Without an initial response, the first 334 carries the user-name prompt.
  if (initial.IsEmpty()) return amSMTP_ResponseFactory::Instance().Create(334, "%s", mechanisms.GetUserNamePrompt().GetString());
  data.authExchange.push_back(initial);
  CBufferEx<char> out;
  // An initial response is processed at once, as if it had come on the next line.
  const int result = mechanisms.Process(CSMTPAuthentication::kLogin, data.authExchange, out,
                                        conn.GetConfig()->config.getAuthenticatedUsers());
  if (result == CSMTPAuthentication::kMoreInput) return amSMTP_ResponseFactory::Instance().Create(334, "%s", out.GetString());
  // An exchange that ends on the AUTH line itself needs no further line, so the state registered
  // above is taken back and dropped.
  conn.GetParser().TakeNextState();
  return Conclude(conn, result, out);
}

std::unique_ptr<amSMTP_Response> amSMTP_Command_AUTH::ProcessCommand(amReceiveSocketConnection& conn) {
  const ReceiveServiceConfig& config = conn.GetConfig()->config;
  if (!config.isAuthEnabled()) return NotRecognized();
  amSMTP_CommandParserData& data = conn.GetParserData();
  amSMTP_ResponseFactory& factory = amSMTP_ResponseFactory::Instance();
  // One authentication per session.
  if (conn.GetGuard().isSessionAuthenticated()) return factory.Create(503, "Bad Sequence of Commands");
  // Credentials never cross the wire in plain text to a peer that must use TLS: none are read.
  if (EncryptionRequired(conn)) return factory.Create(538, "Encryption required for requested authentication mechanism");
  if (std::unique_ptr<amSMTP_Response> refusal = RefuseGuessing(conn)) return refusal;
  CBufferEx<char> mechanism;
  CBufferEx<char> initial;
  SplitArguments(arguments, mechanism, initial);
  CSMTPAuthentication mechanisms;
  // The word was upper-cased, so mechanism names match in any letter case.
  if (mechanism == "LOGIN") {
    if (!config.isAuthLoginEnabled()) return NotRecognized();
    return StartLogin(conn, initial);
  }
  // CRAM-MD5 sent with an initial response falls through to 504.
  if (mechanism == "CRAM-MD5" && initial.IsEmpty()) {
    if (!config.isAuthCRAMMD5Enabled()) return NotRecognized();
    // The challenge is kept as the first exchange entry, so that the response on the next line can
    // be checked against it.
    const CBufferEx<char> challenge = mechanisms.GetChallenge();
    data.authExchange.clear();
    data.authExchange.push_back(challenge);
    data.authMechanism = CSMTPAuthentication::kCramMD5;
    AwaitNextLine(conn);
    return factory.Create(334, "%s", challenge.GetString());
  }
  if (mechanism == "PLAIN") {
    if (!config.isAuthPlainEnabled()) return NotRecognized();
    data.authExchange.clear();
    if (initial.IsEmpty()) {
      // No initial response: an empty challenge, and the response comes on the next line.
      data.authMechanism = CSMTPAuthentication::kPlain;
      AwaitNextLine(conn);
      return factory.Create(334, "");
    }
    CBufferEx<char> out;
    const bool ok = mechanisms.CheckPlain(arguments, out, config.getAuthenticatedUsers());
    // Decided at once, and a failure here goes through Conclude, so it counts like any other
    // failure.
    return Conclude(conn, ok ? CSMTPAuthentication::kAuthenticated : CSMTPAuthentication::kFailed, out);
  }
  // Any other mechanism word, including an empty argument line, gets 504.
  return NotRecognized();
}
