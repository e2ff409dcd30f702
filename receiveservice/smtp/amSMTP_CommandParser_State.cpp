// The state base and the command-line assembly shared by the command-reading states.
#include "receiveservice/smtp/amSMTP_CommandParser_State.h"

#include <algorithm>

#include "family/qelplatform/Tracer.h"
#include "platform/win/CodePage.h"
#include "receivepolicy/ConnectionGuard.h"
#include "receiveservice/base/ServiceLog.h"
#include "receiveservice/smtp/amReceiveSocketConnection.h"
#include "receiveservice/smtp/amSMTP_Command.h"
#include "receiveservice/smtp/amSMTP_CommandFactory.h"
#include "receiveservice/smtp/amSMTP_CommandParser.h"
#include "receiveservice/smtp/amSMTP_ResponseFactory.h"
#include "receiveservice/smtp/amSMTP_ServerConfig.h"

#include "generated/ORDARCV_messages.h"

using namespace ordarcv;

namespace {

const char kOverlength[] = "SMTP Command string is overlength";

// One command line cut into its verb and its arguments (the text after the first blank, as it stands).
struct CommandLine {
  CBufferEx<char> line;
  CBufferEx<char> verb;
  CBufferEx<char> arguments;
};

CommandLine SplitLine(const CBufferEx<char>& line) {
  CommandLine parts;
  parts.line = line;
  const int blank = line.Find(' ');
  if (blank < 0) {
    parts.verb = line;
  } else {
    parts.verb = line.Left(blank);
    parts.arguments = line.Mid(blank + 1);
  }
  parts.verb.Trim();
  return parts;
}

bool PipeliningEnabled(amReceiveSocketConnection* conn) {
  if (conn == nullptr || !conn->GetConfig()) return true;
  return conn->GetConfig()->config.isPipeliningEnabled();
}

bool IsMechanismName(const CBufferEx<char>& word) {
  CBufferEx<char> upper(word);
  upper.MakeUpper();
  return upper == "LOGIN" || upper == "PLAIN" || upper == "CRAM-MD5";
}

// The line as the logs and the transcript show it. An AUTH exchange line carries credentials and is shown as
// "***". So is whatever follows the AUTH verb, whatever separates it (a blank, a tab, anything): only a
// mechanism name standing alone after one blank is shown as sent.
CBufferEx<char> ShownLine(const CommandLine& parts, bool inAuthentication, CBufferEx<char>& verb) {
  verb = parts.verb;
  if (inAuthentication) {
    verb = "***";
    return CBufferEx<char>("***");
  }
  const CBufferEx<char>& line = parts.line;
  int at = 0;
  while (at < line.GetLength() && (line[at] == ' ' || line[at] == '\t')) ++at;
  CBufferEx<char> head = line.Mid(at, 4);
  head.MakeLower();
  if (head != "auth" || line.GetLength() <= at + 4) return line;
  CBufferEx<char> shown = line.Mid(at, 4);
  verb = parts.verb.GetLength() == 4 ? shown : CBufferEx<char>("***");
  const CBufferEx<char> rest = line.Mid(at + 4);
  if (rest[0] == ' ') {
    const CBufferEx<char> afterBlank = rest.Mid(1);
    const int blank = afterBlank.Find(' ');
    const CBufferEx<char> word = blank < 0 ? afterBlank : afterBlank.Left(blank);
    if (IsMechanismName(word)) {
      shown += " " + word;
      return blank < 0 ? shown : shown + " ***";
    }
  }
  return shown + " ***";
}

// Drops the input of a line being skipped; a CR at its end stays, as the first half of the line end.
void DropAllButLineEndStart(CBufferEx<char>& input) {
  const int length = input.GetLength();
  const bool cr = length > 0 && input.GetData()[length - 1] == '\r';
  input.SetLength(0);
  if (cr) input.Append("\r", 1);
}

// Skips the rest of an overlong line that is being dropped as it comes, up to the CR LF that ends it, as the
// line assembly finds line ends. What came in with that end goes too, as behind an overlong line that arrives
// whole: nothing has answered the line yet, so it was sent behind it. Whether its end was found.
bool SkipDiscardedLine(CBufferEx<char>& input) {
  if (input.Find("\r\n") < 0) {
    DropAllButLineEndStart(input);
    return false;
  }
  input.SetLength(0);
  return true;
}

}  // namespace

amSMTP_CommandParser_State::amSMTP_CommandParser_State(amSMTP_CommandParser* parser) : m_pCommandParser(parser) {
  if (m_pCommandParser == nullptr) Tracer::Assert("m_pCommandParser", __FILE__, __LINE__);
}

amSMTP_CommandParser_State::~amSMTP_CommandParser_State() = default;

void amSMTP_CommandParser_State::OnReadComplete(amReceiveSocketConnection&, uint32_t) {}
void amSMTP_CommandParser_State::OnWriteComplete(amReceiveSocketConnection&, uint32_t) {}
void amSMTP_CommandParser_State::OnFileReadComplete(amReceiveSocketConnection&, uint32_t) {}
void amSMTP_CommandParser_State::OnFileWriteComplete(amReceiveSocketConnection&, uint32_t) {}
void amSMTP_CommandParser_State::OnDisconnect(amReceiveSocketConnection&) {}
void amSMTP_CommandParser_State::OnNotify(amReceiveSocketConnection&, uint32_t) {}
void amSMTP_CommandParser_State::OnDelayTimer(amReceiveSocketConnection&) {}

void amSMTP_CommandParser_State::OnInactivityTimeout(amReceiveSocketConnection& conn) {
  amSMTP_CommandParserData& data = m_pCommandParser->GetData();
  if (data.m_bDone != 0) {
    Tracer::TraceLocation("Killing Client with m_bDone set\n");
    LogResourceMessage(GetReceiveMessageModule(), LogCategory::kIdle, LogSeverity::kDetail, MSG_CLIENT_IDLE,
                       data.connectionId, data.peerIP.c_str());
    return;
  }
  const std::wstring& peerName = conn.GetGuard().getPeerName();
  LogResourceMessage(GetReceiveMessageModule(), LogCategory::kIdle, LogSeverity::kDetail, MSG_IDLE_TIMEOUT,
                     data.connectionId, peerName.c_str(), data.peerIP.c_str());
}

void amSMTP_CommandParser_State::OnUnexpected() { Tracer::Assert("FALSE", __FILE__, 378); }

void amSMTP_CommandParser_State::ChangeState(std::unique_ptr<amSMTP_CommandParser_State> next) {
  m_pCommandParser->SetState(std::move(next));
}

void amSMTP_CommandParser_State::ParseLines(CBufferEx<char>& input, amSMTP_ResponseList& replyQueue,
                                            amReceiveSocketConnection* conn) {
  amSMTP_CommandParser& parser = *m_pCommandParser;
  amSMTP_CommandParserData& data = parser.GetData();
  amSMTP_ResponseList collected;
  if (parser.GetOctetsToSkip() != 0) {
    const uint64_t skip = std::min<uint64_t>(parser.GetOctetsToSkip(), static_cast<uint64_t>(input.GetLength()));
    input.Delete(0, static_cast<int>(skip));
    parser.SetOctetsToSkip(parser.GetOctetsToSkip() - skip);
    if (parser.GetOctetsToSkip() != 0) return;
  }
  if (parser.IsDiscardingLine()) {
    if (!SkipDiscardedLine(input)) return;
    // Refused only now, at its end: a client that answers the refusal cannot have its next command arrive
    // with the line's tail and be dropped with it.
    parser.SetDiscardingLine(false);
    replyQueue.push_back(amSMTP_ResponseFactory::Instance().Create(500, kOverlength));
    return;
  }
  for (;;) {
    const int end = input.Find("\r\n");
    if (end < 0) {
      // No line end yet. Input that can no longer become a valid line (a full line plus a CR) is dropped as
      // it comes rather than buffered without bound, and refused once its end arrives.
      if (input.GetLength() > kMaxCommandLine + 1) {
        DropAllButLineEndStart(input);
        parser.SetDiscardingLine(true);
      }
      break;
    }
    if (end > kMaxCommandLine) {
      // The lines behind an overlong one are not trusted to be commands: everything buffered goes with it.
      input.SetLength(0);
      collected.push_back(amSMTP_ResponseFactory::Instance().Create(500, kOverlength));
      break;
    }
    CommandLine parts = SplitLine(input.Left(end));
    std::unique_ptr<amSMTP_Command> command = amSMTP_CommandFactory::Instance().CreateCommand(parts.verb.GetData());
    if (!command) break;
    // A command that is no pipeline command waits until the replies collected so far have been written.
    if (!collected.empty() && !command->IsPipelineCommand()) break;
    input.Delete(0, end + 2);
    // Only a complete line is progress: a peer dripping bytes is not kept alive by them.
    if (conn != nullptr) conn->KeepAlive();
    CBufferEx<char> shownVerb;
    const CBufferEx<char> shown = ShownLine(parts, GetStateId() == kProcessAuthentication, shownVerb);
    data.currentLine = amwin::NarrowToWide(shown.View());
    if (!parts.verb.IsEmpty()) {
      const std::wstring verb = amwin::NarrowToWide(shownVerb.View());
      LogResourceMessage(GetReceiveMessageModule(), LogCategory::kCommand, LogSeverity::kDetail, MSG_COMMAND_LINE,
                         data.connectionId, verb.c_str(), data.currentLine.c_str());
      parser.TraceSessionLine(shown.GetData(), static_cast<unsigned>(shown.GetLength()), true);
    }
    parser.SetCommandIds(command->GetCommandId());
    // An AUTH continuation line has no blank: the whole line is its data.
    if (GetStateId() == kProcessAuthentication && parts.arguments.IsEmpty()) parts.arguments = parts.verb;
    command->SetArguments(parts.arguments);
    std::unique_ptr<amSMTP_Response> reply;
    if (conn != nullptr) {
      reply = ProcessCommand(*conn, *command);
    } else {
      Tracer::Assert("pConnection", __FILE__, __LINE__);
    }
    // A reply that ends the session (or leaves only QUIT) ends the batch: the commands after it wait until it
    // has been written, and are then refused or never read. So does a line of an AUTH exchange: the state
    // that reads the next line is known only once its reply has gone.
    const bool last = (reply && reply->IsClose()) || GetStateId() == kProcessAuthentication;
    if (reply) collected.push_back(std::move(reply));
    if (last || !command->IsPipelineCommand() || !PipeliningEnabled(conn)) break;
  }
  if (collected.size() == 1) {
    replyQueue.push_back(std::move(collected.front()));
  } else if (collected.size() > 1) {
    std::unique_ptr<amSMTP_Response> combined = amSMTP_ResponseFactory::Instance().Combine(collected, true);
    if (combined) replyQueue.push_back(std::move(combined));
  }
}
