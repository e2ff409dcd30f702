// HELP: a help text per topic.
#include "receiveservice/smtp/amSMTP_Command_HELP.h"

#include <cctype>
#include <string>
#include <strings.h>

#include "receiveservice/base/ServiceLog.h"
#include "receiveservice/smtp/amReceiveSocketConnection.h"
#include "receiveservice/smtp/amSMTP_CommandParserData.h"
#include "receiveservice/smtp/amSMTP_ResponseFactory.h"
#include "receiveservice/smtp/amSMTP_VerbTable.h"

#include "generated/ORDARCV_messages.h"

using namespace ordarcv;

namespace {

// "Commands:", the verbs the table lists for HELP, and the hint at topics; made once, never changed.
std::string MakeGeneralText() {
  // Verbs appear in table order, in upper case, with one space between them. A table listing helo
  // and mail gives "Commands:\nHELO MAIL\nFor more info use 'HELP <topic>'.\n".
  std::string list;
  for (const amSMTP_VerbTable::Verb& verb : amSMTP_VerbTable::Verbs()) {
    if (!verb.listedInHelp) continue;
    if (!list.empty()) list += ' ';
    for (const char* at = verb.name; *at != '\0'; ++at) list += static_cast<char>(toupper(*at));
  }
  return "Commands:\n" + list + "\nFor more info use 'HELP <topic>'.\n";
}

}  // namespace

const char* amSMTP_Command_HELP::GetGeneralText() {
  // A function-local static is built on the first call and initialized once even under threads.
  // The returned pointer stays valid for the life of the process.
  static const std::string text = MakeGeneralText();
  return text.c_str();
}

const char* amSMTP_Command_HELP::GetHelpText(const char* topic) {
  for (const amSMTP_VerbTable::Verb& verb : amSMTP_VerbTable::Verbs()) {
    // The first entry whose name matches wins. Entries with no name or no help text never match,
    // so such a topic falls back to the general text.
    if (verb.name != nullptr && verb.helpText != nullptr && strcasecmp(verb.name, topic) == 0) return verb.helpText;
  }
  return GetGeneralText();
}

std::unique_ptr<amSMTP_Response> amSMTP_Command_HELP::ProcessCommand(amReceiveSocketConnection& conn) {
  const int session = conn.GetParserData().connectionId;
  LogResourceMessage(GetReceiveMessageModule(), LogCategory::kHelp, LogSeverity::kDetail, MSG_HELP_BEGIN, session);
  CBufferEx<char> topic(arguments);
  // Trimming lets " mail " find "mail". An argument of blanks only counts as no topic.
  topic.Trim();
  CBufferEx<char> text(topic.IsEmpty() ? GetGeneralText() : GetHelpText(topic.GetData()));
  CBufferEx<char> topicName("HELP");
  // When the chosen text equals the general text, as for an empty or unknown topic, the trailer
  // keeps "HELP". Otherwise it names the topic in upper case, so "help mail" ends with "End of
  // MAIL info".
  if (text.CompareNoCase(GetGeneralText()) != 0) topicName = topic.MakeUpper();
  text.AppendFormat("End of %s info", topicName.GetData());
  std::unique_ptr<amSMTP_Response> reply = amSMTP_ResponseFactory::Instance().CreateText(214, text);
  LogResourceMessage(GetReceiveMessageModule(), LogCategory::kHelp, LogSeverity::kDetail, MSG_HELP_END, session);
  return reply;
}
