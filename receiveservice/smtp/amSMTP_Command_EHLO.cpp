// EHLO: the greeting with the extension list that the configuration and the session's TLS state allow.
#include "receiveservice/smtp/amSMTP_Command_EHLO.h"

#include <string>

#include "platform/win/CodePage.h"
#include "receivepolicy/ConnectionGuard.h"
#include "receivepolicy/MessageGuard.h"
#include "receiveservice/base/ReceiveServiceState.h"
#include "receiveservice/base/ServiceLog.h"
#include "receiveservice/smtp/amReceiveSocketConnection.h"
#include "receiveservice/smtp/amSMTP_CommandFactory.h"
#include "receiveservice/smtp/amSMTP_CommandParserData.h"
#include "receiveservice/smtp/amSMTP_Command_AUTH.h"
#include "receiveservice/smtp/amSMTP_ResponseFactory.h"
#include "receiveservice/smtp/amSMTP_ServerConfig.h"

#include "generated/ORDARCV_messages.h"

using namespace ordarcv;

namespace {

// The AUTH lines, or nothing when no user may authenticate.
void AppendAuth(const ReceiveServiceConfig& config, CBufferEx<char>& text) {
  if (!amSMTP_Command_AUTH::Offered(config)) return;
  CBufferEx<char> list;
  auto add = [&list](const char* mechanism) {
    if (!list.IsEmpty()) list += " ";
    list += mechanism;
  };
  if (config.isAuthLoginEnabled()) add("LOGIN");
  if (config.isAuthPlainEnabled()) add("PLAIN");
  if (config.isAuthCRAMMD5Enabled()) add("CRAM-MD5");
  text += "AUTH=" + list + "\n";
  text += "AUTH " + list + "\n";
}

}  // namespace

std::unique_ptr<amSMTP_Response> amSMTP_Command_EHLO::ProcessCommand(amReceiveSocketConnection& conn) {
  amSMTP_CommandParserData& data = conn.GetParserData();
  conn.GetGuard().setHelloName(amwin::NarrowToWide(arguments.SpanExcluding(" ").View()));
  const std::wstring wideArguments = amwin::NarrowToWide(arguments.View());
  LogResourceMessage(GetReceiveMessageModule(), LogCategory::kCommand, LogSeverity::kDetail, MSG_EHLO,
                     data.connectionId, wideArguments.c_str());
  data.helloFlags |= amSMTP_CommandParserData::kHelloEhlo;

  const std::shared_ptr<amSMTP_ServerConfig>& snapshot = conn.GetConfig();
  if (!snapshot) return amSMTP_ResponseFactory::Instance().Create(250, "%s", "");
  const ReceiveServiceConfig& config = snapshot->config;
  const amSMTP_CommandFactory& registry = amSMTP_CommandFactory::Instance();
  // "%s" stays a format directive: the server name goes in when the reply is made; a '%' of our own would
  // not survive that, and none of these lines has one.
  CBufferEx<char> text("%s\n");
  if (config.isMaxFileSizeLimited()) {
    const uint64_t limit = static_cast<uint64_t>(config.getMaxMessageSize()) * MessageGuard::kBytesPerMegabyte;
    text += ("SIZE " + std::to_string(limit) + "\n").c_str();
  }
  if (config.isPipeliningEnabled()) text += "PIPELINING\n";
  // Extensions whose command the registry lacks are never announced.
  if (config.isChunkingEnabled() && registry.IsRegistered("bdat")) text += "CHUNKING\n";
  if (snapshot->certificateInvalid == 0 && data.startTlsOffered && ReceiveServiceState::IsTLSAvailable() &&
      !data.tlsActive && registry.IsRegistered("starttls")) {
    text += "STARTTLS\n";
  }
  text += "8BITMIME\n";
  // A peer that must use TLS is offered AUTH only once TLS runs.
  if (registry.IsRegistered("auth") && !amSMTP_Command_AUTH::EncryptionRequired(conn)) AppendAuth(config, text);
  return amSMTP_ResponseFactory::Instance().Create(250, text.GetData(), snapshot->serverName.GetData());
}
