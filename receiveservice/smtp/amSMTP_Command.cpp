// The command base: arguments, names, trace texts and the keyword parsing of MAIL and RCPT.
#include "receiveservice/smtp/amSMTP_Command.h"

#include <cwchar>

#include "family/qelplatform/Tracer.h"
#include "platform/win/CodePage.h"
#include "receivepolicy/EmailAddress.h"
#include "receiveservice/base/ServiceLog.h"
#include "receiveservice/smtp/amSMTP_CommandParserData.h"
#include "receiveservice/smtp/amSMTP_ResponseFactory.h"
#include "receiveservice/smtp/amSMTP_VerbTable.h"

#include "generated/ORDARCV_messages.h"

using namespace ordarcv;

// Default construction leaves `arguments` empty until SetArguments fills it.
amSMTP_Command::amSMTP_Command() = default;

amSMTP_Command::~amSMTP_Command() = default;

void amSMTP_Command::SetArguments(CBufferEx<char>& source) {
  arguments = std::move(source);
  // The emptiness of a moved-from buffer is not relied on: the length is set to zero so the caller
  // gets back an empty buffer it can reuse.
  source.SetLength(0);
}

bool amSMTP_Command::IsPipelineCommand() {
  // The verb table decides, looked up by the command's id; an id missing from the table counts as
  // not pipelined.
  const amSMTP_VerbTable::Verb* verb = amSMTP_VerbTable::Find(GetCommandId());
  return verb != nullptr && verb->pipelined;
}

void amSMTP_Command::GetCommandText(CBufferEx<char>& out) {
  out.SetLength(0);
  const amSMTP_VerbTable::Verb* verb = amSMTP_VerbTable::Find(GetCommandId());
  // Without a table entry or trace text, `out` stays empty, since it was cleared above.
  if (verb == nullptr || verb->traceText == nullptr) {
    Tracer::Assert("FALSE", "amSMTP_Command", 112);
    return;
  }
  out = verb->traceText;
  // kIfAny puts one blank before non-empty arguments, so trace text T with "x" gives "T x" and
  // with none just "T". kAlways appends them directly, giving "Tx".
  switch (verb->traceArguments) {
    case amSMTP_VerbTable::Shown::kIfAny:
      if (!arguments.IsEmpty()) out += " " + arguments;
      break;
    case amSMTP_VerbTable::Shown::kAlways:
      out += arguments;
      break;
    case amSMTP_VerbTable::Shown::kNothing:
      break;
  }
}

uint32_t amSMTP_Command::BaseCommandMask() { return amSMTP_VerbTable::AcceptedIn(amSMTP_VerbTable::kStarted); }

std::wstring amSMTP_Command::GetCommandName(uint32_t id) {
  // Id 0 is answered before any table lookup.
  if (id == 0) return L"";
  const amSMTP_VerbTable::Verb* verb = amSMTP_VerbTable::Find(id);
  return verb != nullptr && verb->logName != nullptr ? verb->logName : L"INVALID";
}

namespace {

// Only blank and tab count as separators here, not CR or LF.
bool IsBlankOrTab(char ch) { return ch == ' ' || ch == '\t'; }

// The whole offending text and the expected keyword are logged in wide form under the session's
// connection id before the 501 is built.
std::unique_ptr<amSMTP_Response> SyntaxError(const CBufferEx<char>& text, const char* keyword,
                                             amSMTP_CommandParserData& parserData) {
  const std::wstring wideText = amwin::NarrowToWide(text.View());
  const std::wstring wideKeyword = amwin::NarrowToWide(keyword);
  LogResourceMessage(GetReceiveMessageModule(), LogCategory::kSyntaxError, LogSeverity::kDetail, MSG_SYNTAX_ERROR,
                     parserData.connectionId, wideText.c_str(), wideKeyword.c_str());
  return amSMTP_ResponseFactory::Instance().Create(501, "Syntax error");
}

}  // namespace

std::unique_ptr<amSMTP_Response> amSMTP_Command::ParseKeywordArgument(CBufferEx<char>& text, const char* keyword,
                                                                      amSMTP_CommandParserData& parserData) {
  // An empty argument is refused without scanning.
  if (text.IsEmpty()) return SyntaxError(text, keyword, parserData);
  const int length = text.GetLength();
  int pos = 0;
  while (pos < length && IsBlankOrTab(text[pos])) ++pos;
  const int tokenStart = pos;
  while (pos < length && text[pos] != '\0' && text[pos] != ':' && !IsBlankOrTab(text[pos])) ++pos;
  const CBufferEx<char> token = text.Mid(tokenStart, pos - tokenStart);
  while (pos < length && IsBlankOrTab(text[pos])) ++pos;
  // After the token and optional blanks a colon must follow, and the token must equal the keyword
  // ignoring case. With " from : <a@b> " and "FROM", the token is "from" and the colon is found.
  // The value " <a@b> " becomes " <a@b>" and then "<a@b>".
  if (pos >= length || text[pos] != ':' || token.CompareNoCase(keyword) != 0) {
    return SyntaxError(text, keyword, parserData);
  }
  CBufferEx<char> value = text.Mid(pos + 1);
  value.TrimRight(" \r\n");
  value.TrimLeft(' ');
  // `text` is replaced only on success; on every error path it is left as the caller passed it.
  text = std::move(value);
  return nullptr;
}

std::unique_ptr<amSMTP_Response> amSMTP_Command::CheckAscii(const CBufferEx<char>& value) {
  for (int i = 0; i < value.GetLength(); ++i) {
    // The cast to unsigned char makes bytes 128 to 255 exceed 127 whether plain char is signed or
    // not.
    if (static_cast<unsigned char>(value[i]) > 127) {
      return amSMTP_ResponseFactory::Instance().Create(553, "Address must be ASCII");
    }
  }
  return nullptr;
}

std::unique_ptr<amSMTP_Response> amSMTP_Command::CheckParameters(const EmailAddress& address,
                                                                 std::initializer_list<const wchar_t*> known) {
  // Each parameter keyword is compared with every known name ignoring case, and the first unknown
  // one gives 555. An address without parameters passes, and an empty `known` list refuses any
  // parameter.
  for (const std::wstring& keyword : address.getParameterKeywords()) {
    bool found = false;
    for (const wchar_t* name : known) found = found || wcscasecmp(keyword.c_str(), name) == 0;
    if (!found) return amSMTP_ResponseFactory::Instance().Create(555, "Unsupported parameter");
  }
  return nullptr;
}
