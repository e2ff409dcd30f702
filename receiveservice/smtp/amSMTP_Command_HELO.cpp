// HELO: the answer depends on whether the HELO name matches the peer's reverse-DNS name.
#include "receiveservice/smtp/amSMTP_Command_HELO.h"

#include "platform/win/CodePage.h"
#include "receivepolicy/ConnectionGuard.h"
#include "receiveservice/base/ServiceLog.h"
#include "receiveservice/smtp/amReceiveSocketConnection.h"
#include "receiveservice/smtp/amSMTP_CommandParserData.h"
#include "receiveservice/smtp/amSMTP_ResponseFactory.h"
#include "receiveservice/smtp/amSMTP_ServerConfig.h"

#include "generated/ORDARCV_messages.h"

using namespace ordarcv;

std::unique_ptr<amSMTP_Response> amSMTP_Command_HELO::ProcessCommand(amReceiveSocketConnection& conn) {
  amSMTP_ResponseFactory& replies = amSMTP_ResponseFactory::Instance();
  const char* serverName = conn.GetConfig() ? conn.GetConfig()->serverName.GetData() : "";
  ConnectionGuard& guard = conn.GetGuard();
  // Any peer whose classification is not UNKNOWN_PEER gets the plain greeting, which echoes its
  // argument. The guard's hello name, the hello flags and the HELO log entry are then left
  // untouched.
  if (guard.getConnectionClassification() != ConnectionGuard::UNKNOWN_PEER) {
    return replies.Create(250, "%s Hello %s, pleased to meet you", serverName, arguments.GetData());
  }
  amSMTP_CommandParserData& data = conn.GetParserData();
  guard.setHelloName(amwin::NarrowToWide(arguments.View()));
  // HELO sets the whole flag word to zero, so an earlier EHLO mark and the 8BITMIME bit are
  // dropped.
  data.helloFlags = 0;
  const std::wstring wideArguments = amwin::NarrowToWide(arguments.View());
  LogResourceMessage(GetReceiveMessageModule(), LogCategory::kCommand, LogSeverity::kDetail, MSG_HELO,
                     data.connectionId, wideArguments.c_str());

  CBufferEx<char> peerName(amwin::WideToNarrow(guard.getPeerName()));
  // With no reverse-DNS name the peer is called "Unknown". A client that sends "HELO unknown" then
  // matches (case is ignored) and gets the pleased-to-meet-you reply.
  if (peerName.IsEmpty()) peerName = "Unknown";
  if (peerName.CompareNoCase(arguments) == 0) {
    return replies.Create(250, "%s Hello %s, pleased to meet you", serverName, arguments.GetData());
  }
  // This point is reached only on a mismatch. An empty argument gives the anonymous reply.
  // Otherwise both names appear: peer "mx.a" with HELO "b" gives "Hello mx.a, ready to receive
  // from  - b".
  if (arguments.IsEmpty()) {
    return replies.Create(250, "%s Hello %s, anonymous identity received", serverName, peerName.GetData());
  }
  return replies.Create(250, "%s Hello %s, ready to receive from  - %s", serverName, peerName.GetData(),
                        arguments.GetData());
}
