// The SMTP command parser: holds the session's state objects and replies and forwards every notification
// to the current state.
#include "receiveservice/smtp/amSMTP_CommandParser.h"

#include <shared_mutex>

#include "family/qelplatform/Tracer.h"
#include "receiveservice/smtp/amReceiveSocketConnection.h"
#include "receiveservice/smtp/amSMTP_CommandParser_State.h"
#include "receiveservice/smtp/amSMTP_CommandParser_State_SendResponse.h"

// Marks one notification under way; when the outermost one returns, the states replaced meanwhile go.
class amSMTP_CommandParser::Entry {
 public:
  explicit Entry(amSMTP_CommandParser& parser) : m_Parser(parser) { ++m_Parser.m_nDepth; }
  // Retired states are cleared only when the depth drops back to 0. Suppose ParseInput (depth 1)
  // leads a state to call SetState (depth 2). The old state moves to m_Retired, SetState's Entry
  // drops the depth to 1, and the old state is freed only when ParseInput's Entry ends.
  ~Entry() {
    if (--m_Parser.m_nDepth == 0) m_Parser.m_Retired.clear();
  }
  Entry(const Entry&) = delete;
  Entry& operator=(const Entry&) = delete;

 private:
  amSMTP_CommandParser& m_Parser;
};

namespace {

// The service statistics are process-wide by nature: the admin statistics of every session together.
struct ServiceStatistics {
  // Writers take an exclusive lock; GetStatistics takes a shared one.
  std::shared_mutex lock;
  double messages = 0.0;
  double megabytes = 0.0;
};

ServiceStatistics& Statistics() {
  static ServiceStatistics statistics;
  return statistics;
}

}  // namespace

amSMTP_CommandParser::amSMTP_CommandParser(const ReceiveServiceConfig& config)
    : bytesReceived(0),
      lastChunkReceived(false),
      connection(nullptr),
      data(config),
      lastCommandId(0),
      acceptedCommandId(0),
      currentCommandId(0),
      m_nDepth(0),
      m_bDiscardingLine(false) {}

amSMTP_CommandParser::~amSMTP_CommandParser() {
  // Pending session bytes reach the service total before the states and replies are released.
  FlushStatistics();
  m_pCurrentState.reset();
  nextState.reset();
  m_Retired.clear();
  replies.clear();
}

void amSMTP_CommandParser::AddReceivedData(const char* bytes, unsigned count) {
  // Bytes are counted per session here and reach the shared total only through FlushStatistics.
  bytesReceived += count;
  amSMTP_ParserBase::AddReceivedData(bytes, count);
}

void amSMTP_CommandParser::ParseInput() {
  // A missing connection is only traced: parsing still runs, and ParseLines then processes no
  // command.
  if (connection == nullptr) Tracer::Assert("connection", "amSMTP_CommandParser", 394);
  if (!m_pCurrentState) {
    Tracer::Assert("m_pCurrentState", "amSMTP_CommandParser", 400);
    return;
  }
  Entry entry(*this);
  m_pCurrentState->ParseLines(input, replies, connection);
}

// Each forwarded notification traces and returns when no state is current, and holds an Entry so
// that a state replaced during the call outlives it.
#define AM_FORWARD(call, line)                              \
  do {                                                      \
    if (!m_pCurrentState) {                                 \
      Tracer::Assert("m_pCurrentState", "amSMTP_CommandParser", line); \
      return;                                               \
    }                                                       \
    Entry entry(*this);                                     \
    m_pCurrentState->call;                                  \
  } while (0)

void amSMTP_CommandParser::OnReadComplete(amReceiveSocketConnection& conn, uint32_t bytes) {
  AM_FORWARD(OnReadComplete(conn, bytes), 249);
}

void amSMTP_CommandParser::OnWriteComplete(amReceiveSocketConnection& conn, uint32_t bytes) {
  AM_FORWARD(OnWriteComplete(conn, bytes), 260);
}

void amSMTP_CommandParser::OnFileReadComplete(amReceiveSocketConnection& conn, uint32_t bytes) {
  AM_FORWARD(OnFileReadComplete(conn, bytes), 271);
}

void amSMTP_CommandParser::OnFileWriteComplete(amReceiveSocketConnection& conn, uint32_t bytes) {
  AM_FORWARD(OnFileWriteComplete(conn, bytes), 282);
}

void amSMTP_CommandParser::OnDisconnect(amReceiveSocketConnection& conn) { AM_FORWARD(OnDisconnect(conn), 293); }

void amSMTP_CommandParser::OnNotify(amReceiveSocketConnection& conn, uint32_t value) {
  AM_FORWARD(OnNotify(conn, value), 304);
}

void amSMTP_CommandParser::OnInactivityTimeout(amReceiveSocketConnection& conn) {
  AM_FORWARD(OnInactivityTimeout(conn), 315);
}

void amSMTP_CommandParser::OnDelayTimer(amReceiveSocketConnection& conn) { AM_FORWARD(OnDelayTimer(conn), 326); }

#undef AM_FORWARD

void amSMTP_CommandParser::SetConnection(amReceiveSocketConnection& conn) {
  connection = &conn;
  data.messageGuard.setConnectionGuard(&conn.GetGuard());
}

void amSMTP_CommandParser::Start(std::unique_ptr<amSMTP_Response> firstReply) {
  // The timeout timer is restarted before the reply check, so it runs even when no first reply
  // came.
  if (connection != nullptr) connection->RestartTimeoutTimer();
  if (!firstReply) {
    Tracer::Assert("pInitalConnectResponse", "amSMTP_CommandParser", 221);
    return;
  }
  SetState(std::make_unique<amSMTP_CommandParser_State_SendResponse>(this, std::move(firstReply)));
}

void amSMTP_CommandParser::SetState(std::unique_ptr<amSMTP_CommandParser_State> state) {
  // SetState holds its own Entry. Called outside any notification (from Start, say), the old state
  // is freed when it returns; inside one, freeing waits for the outermost notification.
  Entry entry(*this);
  RetireState(std::move(m_pCurrentState));
  m_pCurrentState = std::move(state);
  // Before SetConnection the new state becomes current but is not entered.
  if (m_pCurrentState && connection != nullptr) m_pCurrentState->OnEnter(*connection);
}

void amSMTP_CommandParser::RetireState(std::unique_ptr<amSMTP_CommandParser_State> state) {
  // A null state is not kept.
  if (state) m_Retired.push_back(std::move(state));
}

void amSMTP_CommandParser::SetNextState(std::unique_ptr<amSMTP_CommandParser_State> state) {
  // The second state is destroyed when this function returns, since nothing takes ownership of it.
  if (nextState) {
    Tracer::Assert("nextState == NULL", "amSMTP_CommandParser", 161);
    return;  // the new state is dropped; the one registered first stays
  }
  nextState = std::move(state);
}

// Taking leaves nextState empty, so a new one can be registered afterwards without the assertion.
std::unique_ptr<amSMTP_CommandParser_State> amSMTP_CommandParser::TakeNextState() { return std::move(nextState); }

std::unique_ptr<amSMTP_Response> amSMTP_CommandParser::PopReply() {
  if (replies.empty()) {
    Tracer::Assert("!replies.empty()", "amSMTP_CommandParser", 347);
    return nullptr;
  }
  std::unique_ptr<amSMTP_Response> reply = std::move(replies.front());
  replies.pop_front();
  return reply;
}

void amSMTP_CommandParser::QueueReply(std::unique_ptr<amSMTP_Response> reply) {
  // A null reply is not queued, so a command's "no reply now" can be passed on directly.
  if (reply) replies.push_back(std::move(reply));
}

int amSMTP_CommandParser::GetStateId() const { return m_pCurrentState ? m_pCurrentState->GetStateId() : 0; }

void amSMTP_CommandParser::FlushStatistics() {
  // The counter is zeroed after adding, so a later flush (the destructor's, for one) does not
  // count the same bytes twice.
  if (bytesReceived == 0) return;
  AddBytes(bytesReceived);
  bytesReceived = 0;
}

void amSMTP_CommandParser::AddMessage() {
  ServiceStatistics& statistics = Statistics();
  std::unique_lock<std::shared_mutex> lock(statistics.lock);
  statistics.messages += 1.0;
}

void amSMTP_CommandParser::AddBytes(uint32_t bytes) {
  ServiceStatistics& statistics = Statistics();
  std::unique_lock<std::shared_mutex> lock(statistics.lock);
  // Bytes become megabytes by dividing by 1048576: 524288 bytes add 0.5.
  statistics.megabytes += static_cast<double>(bytes) / 1048576.0;
}

void amSMTP_CommandParser::GetStatistics(double& count, double& megabytes) {
  ServiceStatistics& statistics = Statistics();
  std::shared_lock<std::shared_mutex> lock(statistics.lock);
  // Both values are read under one lock, so they form a pair no writer can split.
  count = statistics.messages;
  megabytes = statistics.megabytes;
}

void amSMTP_CommandParser::ResetStatistics() {
  ServiceStatistics& statistics = Statistics();
  std::unique_lock<std::shared_mutex> lock(statistics.lock);
  // Both totals are zeroed under one exclusive lock.
  statistics.messages = 0.0;
  statistics.megabytes = 0.0;
}
