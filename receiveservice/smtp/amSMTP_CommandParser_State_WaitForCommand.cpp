// Waiting for commands: reads lines, checks each command against the allowed set and runs it.
#include "receiveservice/smtp/amSMTP_CommandParser_State_WaitForCommand.h"

#include "family/kyrperfmon/PerfMon.h"
#include "family/qelplatform/Tracer.h"
#include "family/qelregistry/SMTPRegistry.h"
#include "receiveservice/base/ServiceLog.h"
#include "receiveservice/smtp/amReceiveSocketConnection.h"
#include "receiveservice/smtp/amSMTP_Command.h"
#include "receiveservice/smtp/amSMTP_CommandParser.h"
#include "receiveservice/smtp/amSMTP_CommandParser_State_SendResponse.h"
#include "receiveservice/smtp/amSMTP_Command_BDAT.h"
#include "receiveservice/smtp/amSMTP_ResponseFactory.h"
#include "receiveservice/smtp/amSMTP_ServerConfig.h"
#include "receiveservice/smtp/amSMTP_VerbTable.h"

#include "generated/ORDARCV_messages.h"

using namespace ordarcv;

namespace {

const char kBadSequence[] = "Bad Sequence of Commands";

void CountReceivedBytes(uint32_t bytes) {
  if (LONG* counter = PM_GetPerformanceCounterMemory(20)) {
    __atomic_fetch_add(counter, static_cast<LONG>(bytes), __ATOMIC_RELAXED);
  }
}

}  // namespace

amSMTP_CommandParser_State_WaitForCommand::amSMTP_CommandParser_State_WaitForCommand(amSMTP_CommandParser* parser)
    : amSMTP_CommandParser_State(parser), m_pReadBuffer(std::make_unique<char[]>(kReadSize)) {}

amSMTP_CommandParser_State_WaitForCommand::~amSMTP_CommandParser_State_WaitForCommand() = default;

void amSMTP_CommandParser_State_WaitForCommand::OnEnter(amReceiveSocketConnection& conn) {
  if (m_pCommandParser->GetPendingLength() == 0) {
    StartRead(conn);
    return;
  }
  m_pCommandParser->AddReceivedData(nullptr, 0);
  NextStep(conn);
}

void amSMTP_CommandParser_State_WaitForCommand::OnReadComplete(amReceiveSocketConnection& conn, uint32_t bytes) {
  CountReceivedBytes(bytes);
  m_pCommandParser->AddReceivedData(m_pReadBuffer.get(), bytes);
  NextStep(conn);
}

void amSMTP_CommandParser_State_WaitForCommand::StartRead(amReceiveSocketConnection& conn) {
  conn.Read(m_pReadBuffer.get(), kReadSize);
}

void amSMTP_CommandParser_State_WaitForCommand::NextStep(amReceiveSocketConnection& conn) {
  // A command that gave no reply and registered no state must not leave complete lines waiting for a read
  // that may never come: the line assembly goes on while it makes progress.
  while (!m_pCommandParser->HasReplies() && !m_pCommandParser->HasNextState() &&
         m_pCommandParser->GetInput().Find("\r\n") >= 0) {
    const unsigned before = m_pCommandParser->GetPendingLength();
    m_pCommandParser->AddReceivedData(nullptr, 0);
    if (m_pCommandParser->GetPendingLength() >= before) break;
  }
  if (m_pCommandParser->HasReplies()) {
    std::unique_ptr<amSMTP_Response> reply = m_pCommandParser->PopReply();
    ChangeState(std::make_unique<amSMTP_CommandParser_State_SendResponse>(m_pCommandParser, std::move(reply)));
    return;
  }
  if (std::unique_ptr<amSMTP_CommandParser_State> next = m_pCommandParser->TakeNextState()) {
    ChangeState(std::move(next));
    return;
  }
  StartRead(conn);
}

std::unique_ptr<amSMTP_Response> amSMTP_CommandParser_State_WaitForCommand::ProcessCommand(
    amReceiveSocketConnection& conn, amSMTP_Command& command) {
  amSMTP_CommandParserData& data = m_pCommandParser->GetData();
  amSMTP_ResponseFactory& replies = amSMTP_ResponseFactory::Instance();
  const uint32_t id = command.GetCommandId();
  std::unique_ptr<amSMTP_Response> reply;
  if (conn.IsQuitOnly()) {
    if (id == amSMTP_Command::kQUIT) {
      m_pCommandParser->AcceptCommand();
      reply = command.ProcessCommand(conn);
      UpdateSequence(conn, command);
    } else {
      reply = replies.Create(421, kBadSequence);
      if (reply) reply->SetClose();
    }
  } else if ((id & data.allowedCommands) != 0) {
    m_pCommandParser->AcceptCommand();
    reply = command.ProcessCommand(conn);
    UpdateSequence(conn, command);
  } else {
    const std::wstring accepted = amSMTP_Command::GetCommandName(m_pCommandParser->GetAcceptedCommandId());
    const std::wstring refused = amSMTP_Command::GetCommandName(id);
    LogResourceMessage(GetReceiveMessageModule(), LogCategory::kCommandError, LogSeverity::kDetail, MSG_BAD_SEQUENCE,
                       data.connectionId, accepted.c_str(), refused.c_str());
    reply = replies.Create(503, kBadSequence);
    // Decided here, once: the switch may change before the reply is written.
    if (reply && conn.GetConfig() && conn.GetConfig()->replySwitches->DropIfInvalidCommandSequence()) {
      reply->SetHangUp();
    }
  }
  // A BDAT line is followed by its chunk whatever the answer: a refused one's octets are dropped, never read
  // as commands (a BDAT that starts its chunk gives no reply). After a refusal that ends the session or
  // leaves only QUIT, nothing more is run anyway. Without a readable size the chunk's end cannot be found:
  // the connection ends before its octets could be taken for commands.
  if (reply && !reply->IsClose() && id == amSMTP_Command::kBDAT) {
    if (const std::optional<uint64_t> octets = amSMTP_Command_BDAT::AnnouncedOctets(command.GetArguments())) {
      m_pCommandParser->SetOctetsToSkip(*octets);
    } else {
      reply = amSMTP_Command_BDAT::RefuseUnreadableSize(conn);
    }
  }
  if (!reply) Tracer::TraceLocation("amSMTP_CommandParser_State_WaitForCommand::ProcessCommand - no response object");
  if (!reply || reply->GetCode() != 221) data.endedCleanly = 0;
  return reply;
}

void amSMTP_CommandParser_State_WaitForCommand::UpdateSequence(amReceiveSocketConnection& conn,
                                                               amSMTP_Command& command) {
  amSMTP_CommandParserData& data = m_pCommandParser->GetData();
  if (data.sequenceUpdate == 0) return;
  const amSMTP_VerbTable::Verb* verb = amSMTP_VerbTable::Find(command.GetCommandId());
  if (verb == nullptr) return;
  const uint32_t stage = verb->leadsTo(conn, data);
  if (stage != amSMTP_VerbTable::kUnchanged) data.allowedCommands = amSMTP_VerbTable::AcceptedIn(stage);
}
