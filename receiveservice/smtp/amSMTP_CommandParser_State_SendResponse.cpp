// Sending one reply and choosing how the session goes on.
#include "receiveservice/smtp/amSMTP_CommandParser_State_SendResponse.h"

#include "family/qelplatform/Tracer.h"
#include "receiveservice/smtp/amSMTP_ServerConfig.h"
#include "platform/win/CodePage.h"
#include "receiveservice/base/ServiceLog.h"
#include "receiveservice/smtp/amReceiveSocketConnection.h"
#include "receiveservice/smtp/amSMTP_CommandParser.h"
#include "receiveservice/smtp/amSMTP_CommandParser_State_WaitForCommand.h"

#include "generated/ORDARCV_messages.h"

using namespace ordarcv;

// Takes sole ownership of the reply; a null one is reported through the tracer assertion, and
// OnEnter then closes the connection instead of writing.
amSMTP_CommandParser_State_SendResponse::amSMTP_CommandParser_State_SendResponse(
    amSMTP_CommandParser* parser, std::unique_ptr<amSMTP_Response> response)
    : amSMTP_CommandParser_State(parser), m_pResponse(std::move(response)), m_nWritten(0) {
  if (!m_pResponse) Tracer::Assert("m_pResponse", __FILE__, __LINE__);
}

amSMTP_CommandParser_State_SendResponse::~amSMTP_CommandParser_State_SendResponse() = default;

void amSMTP_CommandParser_State_SendResponse::OnEnter(amReceiveSocketConnection& conn) {
  // With no reply there is nothing to write, so the connection is closed rather than left with no
  // read or write pending.
  if (!m_pResponse) {
    conn.Close();
    return;
  }
  // The code is recorded when the state is entered, before any delay or write starts.
  m_pCommandParser->GetData().lastReplyCode = m_pResponse->GetCode();
  // The configured delay is multiplied by 1000 for the timer, so a setting of 5 starts the timer
  // with 5000. Without a configuration, or with zero or a negative value, the reply goes out at
  // once.
  const int32_t delay = conn.GetConfig() ? conn.GetConfig()->replySwitches->GetResponseDelay() : 0;
  if (delay > 0) {
    conn.StartDelayTimer(static_cast<uint32_t>(delay) * 1000u);
    return;
  }
  WriteAll(conn);
}

// Runs once the delay started in OnEnter has run out; the reply is then written just as it would
// have been without a delay.
void amSMTP_CommandParser_State_SendResponse::OnDelayTimer(amReceiveSocketConnection& conn) { WriteAll(conn); }

void amSMTP_CommandParser_State_SendResponse::WriteAll(amReceiveSocketConnection& conn) {
  // Restarts the count that OnWriteComplete adds to until the whole buffer has gone out.
  m_nWritten = 0;
  // The connection is told before the write starts that this write is its last.
  if (EndsSession()) conn.SetLastWrite();
  conn.Write(m_pResponse->GetBuffer(), m_pResponse->GetLength());
}

bool amSMTP_CommandParser_State_SendResponse::EndsSession() const {
  // Only a closing reply can end the session. A hang-up always does; otherwise only a code below
  // 500 does, such as 421 or 452. A closing 534 or 552 keeps the session open in quit-only mode
  // (see Finish).
  if (!m_pResponse->IsClose()) return false;
  if (m_pResponse->IsHangUp()) return true;
  return m_pResponse->GetCode() < 500;
}

void amSMTP_CommandParser_State_SendResponse::OnWriteComplete(amReceiveSocketConnection& conn, uint32_t bytes) {
  m_nWritten += bytes;
  const unsigned length = m_pResponse->GetLength();
  // Writes may complete partly. For a 40-byte reply whose first write reports 25 bytes, the
  // remaining 15 from offset 25 are written, and Finish runs only when the sum reaches 40.
  if (m_nWritten < length) {
    conn.Write(m_pResponse->GetBuffer() + m_nWritten, length - m_nWritten);
    return;
  }
  Finish(conn);
}

void amSMTP_CommandParser_State_SendResponse::Finish(amReceiveSocketConnection& conn) {
  amSMTP_CommandParserData& data = m_pCommandParser->GetData();
  // The reply is traced and logged only after all of it has been written.
  m_pCommandParser->TraceSessionLine(m_pResponse->GetBuffer(), m_pResponse->GetLength(), false);
  if (IsLogCategoryEnabled(LogCategory::kReply)) {
    const std::string_view wire(m_pResponse->GetBuffer(), m_pResponse->GetLength());
    const std::wstring text = amwin::NarrowToWide(wire);
    LogResourceMessage(GetReceiveMessageModule(), LogCategory::kReply, LogSeverity::kDetail, MSG_RESPONSE,
                       data.connectionId, text.c_str());
  }
  if (EndsSession()) {
    conn.Close();
    return;
  }
  // A closing reply that does not end the session leaves only QUIT accepted; WaitForCommand
  // answers anything else with a closing 421.
  if (m_pResponse->IsClose()) conn.SetQuitOnly(true);
  // A state registered by the command behind this reply takes over, such as AUTH's authentication
  // state after a 334. Otherwise command reading resumes.
  std::unique_ptr<amSMTP_CommandParser_State> next = m_pCommandParser->TakeNextState();
  if (!next) next = std::make_unique<amSMTP_CommandParser_State_WaitForCommand>(m_pCommandParser);
  ChangeState(std::move(next));
}

std::unique_ptr<amSMTP_Response> amSMTP_CommandParser_State_SendResponse::ProcessCommand(amReceiveSocketConnection&,
                                                                                         amSMTP_Command&) {
  // No command is expected while a reply is being written, so the call asserts and gives no reply.
  Tracer::Assert("FALSE", __FILE__, 167);
  return nullptr;
}
