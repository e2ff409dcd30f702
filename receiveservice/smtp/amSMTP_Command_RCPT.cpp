// RCPT TO; see the header.
#include "receiveservice/smtp/amSMTP_Command_RCPT.h"

#include <string>

#include "family/qelplatform/StringUtil.h"
#include "family/qelplatform/Tracer.h"
#include "receivepolicy/ConnectionGuard.h"
#include "receivepolicy/EmailAddress.h"
#include "receivepolicy/MessageGuard.h"
#include "receiveservice/base/ServiceLog.h"
#include "receiveservice/directory/amLDAPManager.h"
#include "receiveservice/smtp/SMTPFileHeader.h"
#include "receiveservice/smtp/amReceiveSocketConnection.h"
#include "receiveservice/smtp/amSMTP_CommandParser.h"
#include "receiveservice/smtp/amSMTP_ResponseFactory.h"
#include "receiveservice/smtp/amSMTP_ServerConfig.h"

#include "generated/ORDARCV_messages.h"

using namespace ordarcv;

namespace {

// The sender verdicts of MAIL that refuse the sender itself rather than the size of its message.
bool SenderRefused(int state) {
  // Any verdict other than these four counts as refused; for example MSG_TOO_BIG gives false, so
  // RCPT goes on and the data is refused later.
  return state != MessageGuard::MSG_ACCEPTED && state != MessageGuard::MSG_TOO_BIG &&
         state != MessageGuard::MSG_CONNECTION_DATA_EXCEEDED && state != MessageGuard::MSG_CONNECTION_DATA_EXCEEDED_ALONE;
}

// One row of the recipient refusal table: the MessageGuard verdict it matches, the session-trace
// text, and the SMTP code and text of the reply.
struct RecipientVerdict {
  int state;
  const char* trace;
  int code;
  const char* text;  // "%s" only in the postmaster row: the value
  int deniedKind;    // -1: no denied-connection record
};

// RecipientVerdictReply searches the rows in order and each state appears once, so the first match
// is the only one; MSG_BLACKLISTED is handled before the table because its text needs three
// values.
const RecipientVerdict kRecipientVerdicts[] = {
    {MessageGuard::MSG_RELAY_DENIED, "Blocking address because we cannot relay", 551,
     "This is not a relay host - mail must be to or from host domain.", refusal::kOther},
    {MessageGuard::MSG_RECIPIENT_MUST_BE_PROTECTED, "Blocking address because it is not local", 551,
     "The recipient must be to a protected domain as the sender's IP is in the Inbound Mail Relay list.",
     refusal::kOther},
    {MessageGuard::MSG_RECIPIENT_MUST_NOT_BE_PROTECTED, "Blocking address because it is local", 551,
     "The recipient must not be to a protected domain as the sender's IP is in the Outbound Mail Relay list.",
     refusal::kOther},
    {MessageGuard::MSG_NULL_RECIPIENT, "Blocking address because it is to postmaster", 501,
     "Address Syntax Error in %s", -1},
    {MessageGuard::MSG_BANG_ROUTING, "Blocking address because contains bang routing", 550,
     "UUCP bang routing is not permitted", refusal::kOther},
    {MessageGuard::MSG_PERCENT_HACK, "Blocking address because contains a percent hack", 550,
     "Forwarding percent hack is not permitted", refusal::kOther},
    {MessageGuard::MSG_QUOTED_ROUTING, "Blocking address because contains quoted routing", 550,
     "Quoted routing is not permitted", refusal::kOther},
    {MessageGuard::MSG_SOURCE_ROUTING, "Blocking address because contains source routing", 550,
     "Source routing is not permitted", refusal::kOther},
};

// Writes a session transcript error line, widening the narrow text for the parser's trace.
void TraceSessionError(amReceiveSocketConnection& conn, const char* text) {
  conn.GetParser().TraceSessionError(StringUtil::NarrowToWide(text));
}

}  // namespace

// Returns null for any state that neither the blacklist branch nor a table row matches, and the
// caller treats that as acceptance.
std::unique_ptr<amSMTP_Response> amSMTP_Command_RCPT::RecipientVerdictReply(amReceiveSocketConnection& conn,
                                                                            int state, const char* value) {
  amSMTP_ResponseFactory& factory = amSMTP_ResponseFactory::Instance();
  // The blacklist reply names the MAIL sender, the peer IP and the recipient as given, and records
  // no refusal with the connection.
  if (state == MessageGuard::MSG_BLACKLISTED) {
    TraceSessionError(conn, "Blocking address because it is black listed");
    const MessageGuard& guard = conn.GetParserData().messageGuard;
    return factory.Create(551, "Denied Relay from %s from host %s to %s (Recipient in disallow relay list).",
                          StringUtil::WideToNarrow(guard.getFromAddress().getAddress()).c_str(),
                          StringUtil::WideToNarrow(conn.GetGuard().getPeerIP()).c_str(), value);
  }
  for (const RecipientVerdict& verdict : kRecipientVerdicts) {
    if (verdict.state != state) continue;
    TraceSessionError(conn, verdict.trace);
    // The row text is used as a format: value fills the %s of the postmaster row and is left
    // unused by the rows without one.
    std::unique_ptr<amSMTP_Response> reply = factory.Create(verdict.code, verdict.text, value);
    // Rows with deniedKind -1 (only the postmaster row) produce the reply without notifying the
    // connection of a refusal.
    if (verdict.deniedKind >= 0) conn.NotifyRefusal(verdict.deniedKind, *reply);
    return reply;
  }
  return nullptr;
}

bool amSMTP_Command_RCPT::IsExcludedFromDirectoryCheck(const DomainList& exclusions, const std::wstring& value) {
  std::wstring address = value;
  if (!address.empty() && address.front() == L'<') address.erase(0, 1);
  if (!address.empty() && address.back() == L'>') address.pop_back();
  const size_t at = address.find(L'@');
  // Without an '@' the domain is empty, so only the address test and the subdomain test apply.
  const std::wstring domain = at == std::wstring::npos ? std::wstring() : address.substr(at + 1);
  return exclusions.isValuePresenti(address) || (!domain.empty() && exclusions.isValuePresenti(domain)) ||
         exclusions.isEntrySubDomainOf(address);
}

std::unique_ptr<amSMTP_Response> amSMTP_Command_RCPT::CheckDirectory(amReceiveSocketConnection& conn,
                                                                     const char* value) {
  const ReceiveServiceConfig& config = conn.GetConfig()->config;
  amSMTP_CommandParserData& data = conn.GetParserData();
  ConnectionGuard& guard = conn.GetGuard();
  // The check applies only when harvest detection is on, the recipient is to a protected domain
  // and the peer is not trusted; otherwise null accepts the recipient.
  if (!config.isDHADetectionEnabled() || !data.messageGuard.isToProtectedDomain() ||
      guard.getConnectionClassification() == ConnectionGuard::TRUSTED_PEER) {
    return nullptr;
  }
  // Excluded addresses and addresses the LDAP manager knows are not counted; the exclusion test
  // comes first, so excluded addresses never reach the directory lookup.
  if (IsExcludedFromDirectoryCheck(config.getDHAExclusionList(), StringUtil::NarrowToWide(value))) return nullptr;
  if (amLDAPManager::GetInstance()->IsValidAddress(value)) return nullptr;
  // Every recipient that reaches this line is counted as invalid on the connection guard, a
  // true-source relay's included, before the block state is read below.
  guard.addInvalidAddresses(1);
  // A relay judged on its true source gets its harvest verdict at the end of the data.
  if (guard.getConnectionClassification() == ConnectionGuard::TRUE_SOURCE_RELAY) return nullptr;

  HMODULE module = GetReceiveMessageModule();
  LogResourceMessage(module, LogCategory::kService, LogSeverity::kNormal, MSG_RECIPIENT_DENIED, data.connectionId,
                     data.messageGuard.getFromAddress().getAddress().c_str(), guard.getPeerIP().c_str(),
                     StringUtil::NarrowToWide(value).c_str());
  amSMTP_ResponseFactory& factory = amSMTP_ResponseFactory::Instance();
  // When no block is in force yet, only this recipient is refused with 550 and the connection
  // stays open.
  if (guard.getBlockState() == ConnectionGuard::BLOCK_NONE) {
    TraceSessionError(conn, "Blocking address because the address was not found in LDAP and DHA is on");
    std::unique_ptr<amSMTP_Response> reply = factory.Create(550, "Requested action not taken: mailbox unavailable");
    conn.NotifyRefusal(refusal::kOther, *reply);
    return reply;
  }
  TraceSessionError(conn, "Blocking address because of DHA");
  // When blocked in log-only mode the same 550 is given, but two refusals are recorded: the plain
  // one and the harvest one.
  if (config.getDHAAction() == ReceiveServiceConfig::DHA_LOG_ONLY) {
    LogResourceMessage(module, LogCategory::kRefusal, LogSeverity::kNormal, MSG_HARVEST_SUSPECTED,
                       guard.getPeerIP().c_str());
    std::unique_ptr<amSMTP_Response> reply = factory.Create(550, "Requested action not taken: mailbox unavailable");
    conn.NotifyRefusal(refusal::kOther, *reply);
    conn.NotifyRefusal(refusal::kHarvest, *reply);
    return reply;
  }
  LogResourceMessage(module, LogCategory::kRefusal, LogSeverity::kNormal, MSG_HARVEST_DENIED_HOURS,
                     guard.getPeerIP().c_str(), static_cast<int>(config.getDHAHoursToBlock()));
  // Otherwise the peer is told with 421 that it is blacklisted and the reply closes the
  // connection; the log entry names the configured block hours.
  std::unique_ptr<amSMTP_Response> reply = factory.Create(
      421, "%s has refused your connection as your mail server has been temporarily blacklisted",
      conn.GetConfig()->serverName.GetString());
  reply->SetClose();
  conn.NotifyRefusal(refusal::kHarvest, *reply);
  return reply;
}

std::unique_ptr<amSMTP_Response> amSMTP_Command_RCPT::ProcessCommand(amReceiveSocketConnection& conn) {
  amSMTP_CommandParserData& data = conn.GetParserData();
  // Cleared on entry so that every refused RCPT leaves it at 0; only an accepted recipient sets it
  // to 1 below.
  data.sequenceUpdate = 0;
  amSMTP_ResponseFactory& factory = amSMTP_ResponseFactory::Instance();
  // Only a sender that MAIL accepted in this transaction opens it; a refused MAIL leaves none.
  if (data.mailAccepted == 0) return factory.Create(503, "Bad Sequence of Commands");
  // RFC 5321 4.5.3.1.8: the envelope stays bounded; the recipients accepted so far keep the message going.
  if (data.recipientCount >= kMaxRecipients) return factory.Create(452, "Too many recipients");

  CBufferEx<char> value(arguments);
  // Each helper returns a refusal or null; a refusal ends the command and leaves the recipient
  // count unchanged.
  if (std::unique_ptr<amSMTP_Response> reply = ParseKeywordArgument(value, "to", data)) return reply;
  if (std::unique_ptr<amSMTP_Response> reply = CheckAscii(value)) return reply;
  // The address is validated in wide form, while replies, logs and the recipient list use the
  // narrow value.
  const EmailAddress address(StringUtil::NarrowToWide(value.GetString()));
  if (!address.isValid()) {
    TraceSessionError(conn, "Blocking address because it is invalid");
    return factory.Create(501, "Address Syntax Error in %s", value.GetString());
  }
  // No RCPT parameter is offered (no DSN).
  if (std::unique_ptr<amSMTP_Response> reply = CheckParameters(address, {})) return reply;
  MessageGuard& messageGuard = data.messageGuard;
  // A sender that MAIL's verdict refused keeps its transaction, but takes no recipients; one refused only
  // for its size goes on, and the data is refused.
  if (SenderRefused(messageGuard.getBlockState())) return factory.Create(503, "Bad Sequence of Commands");
  // An invalid stored sender ends the session here: the 501 hides the address behind asterisks and
  // closes.
  if (!messageGuard.getFromAddress().isValid()) {
    Tracer::TraceError("Invalid FromAddress - In RCPT TO Section.");
    std::unique_ptr<amSMTP_Response> reply = factory.Create(501, "Address Syntax Error in %s", "***");
    reply->SetClose();
    return reply;
  }
  // Guard verdicts are applied before the directory check, so a recipient the guard refuses is
  // never counted as invalid.
  const int state = messageGuard.checkRecipientAddress(address);
  if (std::unique_ptr<amSMTP_Response> reply = RecipientVerdictReply(conn, state, value.GetString())) return reply;
  if (std::unique_ptr<amSMTP_Response> reply = CheckDirectory(conn, value.GetString())) return reply;

  data.sequenceUpdate = 1;
  // The envelope list holds the path only: ESMTP parameters may contain ';', the list's delimiter.
  if (data.recipientList.GetLength() != 0) data.recipientList += "; ";
  data.recipientList += EnvelopePath(value.GetString()).c_str();
  // The count rises only on acceptance, so refused recipients do not use up the limit.
  ++data.recipientCount;
  return factory.Create(250, "%s Recipient OK", value.GetString());
}
