// HELP: a help text per topic.
#include "receiveservice/smtp/amSMTP_Command_HELP.h"

#include <cstring>
#include <strings.h>

#include "receiveservice/base/ServiceLog.h"
#include "receiveservice/smtp/amReceiveSocketConnection.h"
#include "receiveservice/smtp/amSMTP_CommandParserData.h"
#include "receiveservice/smtp/amSMTP_ResponseFactory.h"

#include "generated/ORDARCV_messages.h"

using namespace ordarcv;

namespace {

struct HelpTopic {
  const char* topic;
  const char* text;
};

const char kGeneralText[] = "Commands:\nHELO EHLO MAIL RCPT DATA RSET NOOP QUIT\nFor more info use 'HELP <topic>'.\n";

const HelpTopic kTopics[] = {
    {"helo", "HELO <hostname>\nIdentification of your server name - may be mandatory.\n"},
    {"ehlo", "EHLO <hostname>\nIdentifies yourself, and tells me to use the ESMTP extensions.\n"},
    {"mail", "MAIL FROM:<sender>\nSpecify sender. Only used once.\n"},
    {"rcpt", "RCPT TO:<recipient>\nSpecify receiver. Can be used a number of times.\n"},
    {"data",
     "DATA\nThe mail message follows, terminated by a .{CR/LF}.\n     DATA{CR/LF}\n     Message{CR/LF}\n     "
     ".{CR/LF}\n"},
    {"rset", "RSET\nResets the current State - current connection intact.\n"},
    {"vrfy", "VRFY\nThis command is not supported.\n"},
    {"help", kGeneralText},
    {"noop", "NOOP\nNo Action\n"},
    {"quit", "QUIT\nSession Terminated.\n"},
    {"auth", "AUTH\nSupport LOGIN, PLAIN, and CRAM-MD5\n"},
};

}  // namespace

const char* amSMTP_Command_HELP::GetGeneralText() { return kGeneralText; }

const char* amSMTP_Command_HELP::GetHelpText(const char* topic) {
  for (const HelpTopic& entry : kTopics) {
    if (strcasecmp(entry.topic, topic) == 0) return entry.text;
  }
  return kGeneralText;
}

std::unique_ptr<amSMTP_Response> amSMTP_Command_HELP::ProcessCommand(amReceiveSocketConnection& conn) {
  const int session = conn.GetParserData().connectionId;
  LogResourceMessage(GetReceiveMessageModule(), LogCategory::kHelp, LogSeverity::kDetail, MSG_HELP_BEGIN, session);
  CBufferEx<char> topic(arguments);
  topic.Trim();
  CBufferEx<char> text(topic.IsEmpty() ? kGeneralText : GetHelpText(topic.GetData()));
  CBufferEx<char> topicName("HELP");
  if (text.CompareNoCase(kGeneralText) != 0) topicName = topic.MakeUpper();
  text.AppendFormat("End of %s info", topicName.GetData());
  std::unique_ptr<amSMTP_Response> reply = amSMTP_ResponseFactory::Instance().CreateText(214, text);
  LogResourceMessage(GetReceiveMessageModule(), LogCategory::kHelp, LogSeverity::kDetail, MSG_HELP_END, session);
  return reply;
}
