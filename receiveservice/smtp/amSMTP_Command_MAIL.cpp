// MAIL FROM; see the header.
#include "receiveservice/smtp/amSMTP_Command_MAIL.h"

#include <string>

#include "family/amsenderauth/amEmailAuthManager.h"
#include "family/qelplatform/StringUtil.h"
#include "family/qelplatform/Tracer.h"
#include "receivepolicy/ConnectionGuard.h"
#include "receivepolicy/EmailAddress.h"
#include "receivepolicy/MessageGuard.h"
#include "receiveservice/base/ReceiveServiceState.h"
#include "receiveservice/base/ServiceLog.h"
#include "receiveservice/smtp/SMTPFileHeader.h"
#include "receiveservice/smtp/SessionAuthentication.h"
#include "receiveservice/smtp/amReceiveSocketConnection.h"
#include "receiveservice/smtp/amSMTP_CommandParser.h"
#include "receiveservice/smtp/amSMTP_Command_AUTH.h"
#include "receiveservice/smtp/amSMTP_ResponseFactory.h"
#include "receiveservice/smtp/amSMTP_ServerConfig.h"

#include "generated/ORDARCV_messages.h"

using namespace ordarcv;

namespace {

// Each row holds what one MessageGuard block state produces: the trace text, reply code and text,
// whether the reply closes the session, and the refusal kind to record, where -1 records none.
struct SenderVerdict {
  int state;
  const char* trace;
  int code;
  const char* text;  // "%s" is the server name
  bool close;
  int deniedKind;    // -1: no denied-connection record
};

// SenderVerdictReply scans this table for the first row matching the guard's block state. A state
// with no row yields null, and MAIL goes on as accepted. Only states 3, 4, 5 and 14 close the
// session. Of these, 14 records no refusal.
const SenderVerdict kSenderVerdicts[] = {
    {1, "Blocking address because we can't relay mail", 553,
     "The sender must be from a protected domain as it's IP is in the Outbound Mail Relay list.", false, -1},
    {2, "Blocking address because size of message reported is too big", 552,
     "%s is configured to reject this message as it exceeds system limits", false, -1},
    {3, "Blocking address because size of message would exceed connection limit", 421,
     "%s is configured to reject this message as the total data limit per connection has been exceeded", true,
     refusal::kLimit},
    {4, "Blocking address because size of message exceeds connection limit", 552,
     "%s is configured to reject this message as the total data limit per connection has been exceeded", true,
     refusal::kLimit},
    {5, "Blocking address because it is a spoofed from address", 553, "The sender is spoofed.", true,
     refusal::kUntrusted},
    {6, "Blocking address because it is an outbound message from an inbound relay", 553,
     "The sender must not be from a protected domain as the sender's IP is in the Inbound Mail Relay list.", false,
     -1},
    {10, "Blocking address because it contains bang routing", 550, "UUCP bang routing is not permitted", false,
     refusal::kOther},
    {11, "Blocking address because it contains percent hack", 550, "Forwarding percent hack is not permitted", false,
     refusal::kOther},
    {12, "Blocking address because it contains quoted routing", 550, "Quoted routing is not permitted", false,
     refusal::kOther},
    {13, "Blocking address because it contains source routing", 550, "Source routing is not permitted", false,
     refusal::kOther},
    {14, "Blocking address because it is blacklisted", 551, "%s is configured to reject email from your domain.",
     true, -1},
};

// Each row is one ConnectionGuard block state, with two outcomes. When the guard's action is to
// block, the reply is a closing 421 with blockText. When it only logs, a reply with logCode and
// logText is built just to be recorded, under logKind.
struct ConnectionVerdict {
  int state;
  const char* trace;
  const char* blockText;  // 421 when the guard blocks
  int blockKind;
  int logCode;            // the reply made and recorded when the guard only logs
  const char* logText;
  int logKind;
};

// In the logged-only case, the message-count row still records a 421. That reply is never sent and
// the session goes on.
const ConnectionVerdict kConnectionVerdicts[] = {
    {ConnectionGuard::BLOCK_NO_PTR, "Blocking connection because NO DNS record for IP",
     "%s has refused your connection because your server did not have a PTR record.", refusal::kNoPTR, 250,
     "%s has logged your connection because your server did not have a PTR record.", refusal::kAccepted},
    {ConnectionGuard::BLOCK_PTR_MISMATCH, "Blocking connection because DNS record does not match",
     "%s has refused your connection because your HELO string did not match your PTR record", refusal::kNoPTR, 250,
     "%s has logged your connection because your HELO string did not match your PTR record", refusal::kAccepted},
    {ConnectionGuard::BLOCK_MESSAGE_COUNT, "Blocking connection because max message per connect exceeded",
     "Terminating connection as maximum allowed messages have been received.", refusal::kLimit, 421,
     "Terminating connection as maximum allowed messages have been received.", refusal::kLimit},
};

// This dereferences the config snapshot without a check, so GetConfig() must be non-null wherever
// a verdict text is formatted. The name fills the "%s" in those texts.
const char* ServerName(amReceiveSocketConnection& conn) { return conn.GetConfig()->serverName.GetString(); }

void TraceSessionError(amReceiveSocketConnection& conn, const char* text) {
  conn.GetParser().TraceSessionError(StringUtil::NarrowToWide(text));
}

}  // namespace

// Only the guard's current block state is looked up, and the first matching row decides. A state
// in no row lets MAIL go on.
std::unique_ptr<amSMTP_Response> amSMTP_Command_MAIL::CheckConnectionVerdict(amReceiveSocketConnection& conn) {
  ConnectionGuard& guard = conn.GetGuard();
  const int state = guard.getBlockState();
  for (const ConnectionVerdict& verdict : kConnectionVerdicts) {
    if (verdict.state != state) continue;
    TraceSessionError(conn, verdict.trace);
    amSMTP_ResponseFactory& factory = amSMTP_ResponseFactory::Instance();
    // A blocking action returns a 421 that closes the session and is recorded under the row's
    // refusal kind.
    if (guard.getActionRequired() == ConnectionGuard::ACTION_BLOCK) {
      std::unique_ptr<amSMTP_Response> reply = factory.Create(421, verdict.blockText, ServerName(conn));
      reply->SetClose();
      conn.NotifyRefusal(verdict.blockKind, *reply);
      return reply;
    }
    // Logged only: the record is made, the session goes on.
    std::unique_ptr<amSMTP_Response> logged = factory.Create(verdict.logCode, verdict.logText, ServerName(conn));
    conn.NotifyRefusal(verdict.logKind, *logged);
    return nullptr;
  }
  return nullptr;
}

std::unique_ptr<amSMTP_Response> amSMTP_Command_MAIL::CheckTLSRequired(amReceiveSocketConnection& conn) {
  amSMTP_CommandParserData& data = conn.GetParserData();
  // The check is skipped when TLS cannot be offered, when it is already running, or when the
  // connection came in on the SMTPS port.
  if (!ReceiveServiceState::IsTLSAvailable() || data.tlsActive || conn.IsSmtpsPort()) return nullptr;
  ConnectionGuard& guard = conn.GetGuard();
  // The requirement can come from the peer's ConnectionGuard or from the MessageGuard for the
  // sender's domain. ProcessCommand therefore calls this only after setFromAddress.
  if (!guard.isTLSRequired() && !data.messageGuard.isTLSRequiredForDomain()) return nullptr;
  LogResourceMessage(GetReceiveMessageModule(), LogCategory::kRefusal, LogSeverity::kNormal, MSG_DENY_NO_TLS,
                     data.connectionId, guard.getPeerName().c_str(), guard.getPeerIP().c_str());
  std::unique_ptr<amSMTP_Response> reply = amSMTP_ResponseFactory::Instance().Create(
      421, "%s has refused your connection because your server did not participate in the TLS protocol conversation.",
      ServerName(conn));
  reply->SetClose();
  conn.NotifyRefusal(refusal::kOther, *reply);
  return reply;
}

std::unique_ptr<amSMTP_Response> amSMTP_Command_MAIL::SenderVerdictReply(amReceiveSocketConnection& conn) {
  const int state = conn.GetParserData().messageGuard.getBlockState();
  for (const SenderVerdict& verdict : kSenderVerdicts) {
    if (verdict.state != state) continue;
    TraceSessionError(conn, verdict.trace);
    std::unique_ptr<amSMTP_Response> reply =
        amSMTP_ResponseFactory::Instance().Create(verdict.code, verdict.text, ServerName(conn));
    // Closing and recording are separate choices. For example, state 2, a size too big, gives 552,
    // keeps the session and records nothing. State 5 closes and records kUntrusted.
    if (verdict.close) reply->SetClose();
    if (verdict.deniedKind >= 0) conn.NotifyRefusal(verdict.deniedKind, *reply);
    return reply;
  }
  return nullptr;
}

std::unique_ptr<amSMTP_Response> amSMTP_Command_MAIL::AuthenticateSender(amReceiveSocketConnection& conn) {
  // A TRUSTED_PEER skips sender authentication entirely.
  if (conn.GetGuard().getConnectionClassification() == ConnectionGuard::TRUSTED_PEER) return nullptr;
  SessionAuthOutcome outcome = AuthenticateSession(conn, amEmailAuthManager::STAGE_MAIL_FROM);
  // A passed result is kept and MAIL goes on. KeepPassedAuthentication decides what is kept.
  if (outcome.passed != 0) {
    KeepPassedAuthentication(conn, outcome);
    return nullptr;
  }
  std::unique_ptr<amSMTP_Response> reply =
      amSMTP_ResponseFactory::Instance().CreateText(outcome.code, outcome.replyText);
  // Every failed outcome closes the session, whatever its code.
  reply->SetClose();
  const int connectionId = conn.GetParserData().connectionId;
  // A code above 500 counts as a refusal. It is logged under kRefusal and recorded as a denied
  // connection. A code of 500 or below is logged only as a session warning, yet its reply still
  // closes the session.
  if (outcome.code > 500) {
    TraceSessionError(conn, "Blocking connection because it has invalid or no SPF");
    LogResourceMessage(GetReceiveMessageModule(), LogCategory::kRefusal, LogSeverity::kNormal, MSG_SESSION_NOTE,
                       connectionId, outcome.logText.GetString());
    conn.LogDeniedConnection(refusal::kSenderAuthentication, outcome.deniedText.GetStdString(), false);
  } else {
    TraceSessionError(conn, "Logging connection because it has invalid or no SPF");
    LogResourceMessage(GetReceiveMessageModule(), LogCategory::kSessionWarning, LogSeverity::kNormal, MSG_SESSION_NOTE,
                       connectionId, outcome.logText.GetString());
  }
  return reply;
}

std::unique_ptr<amSMTP_Response> amSMTP_Command_MAIL::ProcessCommand(amReceiveSocketConnection& conn) {
  // The connection verdict runs before anything is reset. A 421 from it returns with the earlier
  // transaction's state untouched, and the session closes.
  if (std::unique_ptr<amSMTP_Response> reply = CheckConnectionVerdict(conn)) return reply;

  amSMTP_CommandParserData& data = conn.GetParserData();
  LogResourceMessage(GetReceiveMessageModule(), LogCategory::kCommand, LogSeverity::kDetail, MSG_MAIL_FROM,
                     data.connectionId, StringUtil::NarrowToWide(arguments.GetString()).c_str());
  // A fresh transaction: whatever an earlier MAIL accepted is gone (with the file of a message it left
  // unfinished), and stays gone if this one is refused.
  conn.AbandonMessage();
  // The transaction fields start cleared. mailAccepted stays 0 until OpenTransaction, so any early
  // return below leaves no sender behind.
  data.mailAccepted = 0;
  data.transactionCommand = kMAIL;
  data.sequenceUpdate = 0;
  // The body type is announced per transaction.
  data.helloFlags &= ~amSMTP_CommandParserData::kHello8BitMime;

  CBufferEx<char> value(arguments);
  // Each step returns its own refusal at the first failure. From here on, value holds the text
  // after the keyword.
  if (std::unique_ptr<amSMTP_Response> reply = ParseKeywordArgument(value, "from", data)) return reply;
  if (std::unique_ptr<amSMTP_Response> reply = CheckAscii(value)) return reply;
  amSMTP_ResponseFactory& factory = amSMTP_ResponseFactory::Instance();
  const EmailAddress address(StringUtil::NarrowToWide(value.GetString()));
  // The address is parsed together with its parameters. A syntax error gives 501 and the session
  // stays open.
  if (!address.isValid()) return factory.Create(501, "Address Syntax Error in %s", value.GetString());
  // AUTH=<mailbox> (RFC 4954) comes with the AUTH extension.
  const bool authOffered = amSMTP_Command_AUTH::Offered(conn.GetConfig()->config);
  // SIZE and BODY are always allowed. AUTH is allowed only when the AUTH extension is offered, so
  // AUTH= is refused when EHLO did not announce it.
  if (std::unique_ptr<amSMTP_Response> reply =
          authOffered ? CheckParameters(address, {L"SIZE", L"BODY", L"AUTH"}) : CheckParameters(address, {L"SIZE", L"BODY"})) {
    return reply;
  }

  MessageGuard& messageGuard = data.messageGuard;
  messageGuard.setFromAddress(address);
  // The guard's own copy is checked again. Unlike the 501 above, this failure closes the session.
  if (!messageGuard.getFromAddress().isValid()) {
    Tracer::TraceError("Invalid FromAddress - In MAIL FROM -- setFromAddress Section : %s", value.GetString());
    std::unique_ptr<amSMTP_Response> reply = factory.Create(501, "Address Syntax Error in %s", value.GetString());
    reply->SetClose();
    return reply;
  }
  if (std::unique_ptr<amSMTP_Response> reply = CheckTLSRequired(conn)) return reply;
  // The sender verdict is computed now but held back. TLS refusals come before it, and
  // authentication failures take its place.
  std::unique_ptr<amSMTP_Response> verdict = SenderVerdictReply(conn);
  // Sender authentication runs even when the sender verdict refused; its failure replaces that reply.
  if (std::unique_ptr<amSMTP_Response> reply = AuthenticateSender(conn)) return reply;
  // Logged whatever the verdict: a protected domain's mail from this host is of note even when refused.
  ConnectionGuard& guard = conn.GetGuard();
  if (guard.isLocalhost() && messageGuard.isFromProtectedDomain()) {
    LogResourceMessage(GetReceiveMessageModule(), LogCategory::kProtectedDomain, LogSeverity::kNormal,
                       MSG_MAIL_FROM_PROTECTED_DOMAIN, data.connectionId,
                       messageGuard.getProtectedDomainFrom().c_str());
  }
  // A refused sender still opens the transaction and sets mailAccepted to 1, so DATA's CheckSender
  // passes. The guard's block state then makes later commands refuse.
  if (verdict) {
    // The sender stays and the transaction is begun: the guard's verdict decides what follows (RCPT refuses
    // for a refused sender, the data for a size over the limits).
    OpenTransaction(data, value);
    return verdict;
  }

  std::unique_ptr<amSMTP_Response> reply;
  // An 8BITMIME address sets the flag that DATA reads for its 354 text. Its reply shows the bare
  // address, while the plain reply echoes the whole value, parameters included.
  if (address.isEightBitMime()) {
    data.helloFlags |= amSMTP_CommandParserData::kHello8BitMime;
    reply = factory.Create(250, "%s Sender and 8BITMIME OK", StringUtil::WideToNarrow(address.getAddress()).c_str());
  } else {
    reply = factory.Create(250, "%s Sender OK", value.GetString());
  }
  OpenTransaction(data, value);
  return reply;
}

void amSMTP_Command_MAIL::OpenTransaction(amSMTP_CommandParserData& data, const CBufferEx<char>& value) {
  // The envelope keeps the path only: ESMTP parameters are no part of the sender's address.
  data.senderAddress = EnvelopePath(value.GetString()).c_str();
  data.mailAccepted = 1;
  // A transaction is open until its message is handed off or it is reset: a drop before that is an
  // incomplete session.
  data.transactionClosed = 0;
  // sequenceUpdate is 1 only for an opened transaction. Each MAIL first sets it to 0.
  data.sequenceUpdate = 1;
}
