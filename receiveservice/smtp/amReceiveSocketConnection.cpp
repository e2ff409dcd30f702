// One SMTP session's connection: refusal check, greeting, denied-connection records and teardown.
#include "receiveservice/smtp/amReceiveSocketConnection.h"

#include "receiveservice/smtp/SMTPFileHeader.h"
#include "receiveservice/smtp/amSMTP_CommandParser_State_ReceiveData.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "family/kyrperfmon/PerfMon.h"
#include "family/ordalogging/CLogMessage.h"
#include "family/ordalogging/CLogThread.h"
#include "family/qelplatform/Tracer.h"
#include "platform/win/CodePage.h"
#include "platform/win/Guid.h"
#include "platform/win/WinTypes.h"
#include "platform/win/Utf8.h"
#include "receivepolicy/ConnectionGuard.h"
#include "receivepolicy/RBLProxy.h"
#include "receiveservice/base/ReceiveServiceState.h"
#include "receiveservice/base/ServiceLog.h"
#include "receiveservice/smtp/amSMTP_CommandParser.h"
#include "receiveservice/smtp/amSMTP_CommandParser_State_ReceiveData.h"
#include "receiveservice/smtp/amSMTP_ResponseFactory.h"
#include "receiveservice/smtp/amSMTP_ServerConfig.h"
#include "receiveservice/smtp/amSMTP_ServerConfigFactory.h"

#include "generated/ORDARCV_messages.h"

using namespace ordarcv;

namespace {

constexpr DWORD kActiveConnections = 16;
constexpr DWORD kOpenSessions = 14;
// Kinds 1-6 and 9: at most one such record a session.
constexpr uint32_t kOneRecordKinds = 1u << refusal::kLimit | 1u << refusal::kNoPTR | 1u << refusal::kHarvest |
                                     1u << refusal::kDnsBlacklist | 1u << refusal::kDenialOfService |
                                     1u << refusal::kUntrusted | 1u << refusal::kReputation;
constexpr const char* kBusyText = "%s is too busy. Please try again later.";
constexpr const char* kTempBlacklistedText =
    "%s has refused your connection as your mail server has been temporarily blacklisted";
constexpr const char* kBlacklistedText = "%s has refused your connection as server appears to be blacklisted";
constexpr const char* kRejectText =
    "%s has refused your connection because it has been configured to reject connections from your mail server";

struct BlockRefusal {
  int state;
  const char* trace;
  int kind;
  const char* reply;
};

constexpr BlockRefusal kRefusals[] = {
    {ConnectionGuard::BLOCK_DOS, "Blocking IP because of DOS", refusal::kDenialOfService, kTempBlacklistedText},
    {ConnectionGuard::BLOCK_DHA, "Blocking IP because of DHA", refusal::kHarvest, kTempBlacklistedText},
    {ConnectionGuard::BLOCK_DNS_BLACKLIST, "Blocking IP because of reputation", refusal::kDnsBlacklist,
     kBlacklistedText},
    {ConnectionGuard::BLOCK_REPUTATION, "Blocking IP because of reputation", refusal::kReputation, kBlacklistedText},
    {ConnectionGuard::BLOCK_NOT_TRUSTED_IP, "Blocking unknown IP", refusal::kUntrusted, kRejectText},
    {ConnectionGuard::BLOCK_CONNECTION_COUNT, "Blocking IP because max connections exceeded", refusal::kLimit,
     kBusyText},
    {ConnectionGuard::BLOCK_BLACKLISTED_IP, "Blocking IP because of black listing", refusal::kUntrusted, kRejectText},
};

void AddCounter(DWORD index, LONG delta) {
  LONG* counter = PM_GetPerformanceCounterMemory(index);
  if (counter != nullptr) __atomic_add_fetch(counter, delta, __ATOMIC_SEQ_CST);
}

std::shared_ptr<amSMTP_ServerConfig> CurrentSnapshot() {
  std::shared_ptr<amSMTP_ServerConfig> snapshot = amSMTP_ServerConfigFactory::Instance().GetCurrent();
  // Before any configuration was published (tests, a failed load) sessions run on the defaults.
  return snapshot ? snapshot : std::make_shared<amSMTP_ServerConfig>();
}

std::string TrimRight(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.pop_back();
  return text;
}

}  // namespace

amReceiveSocketConnection::amReceiveSocketConnection()
    : m_bGreeted(false), m_bSpare(false), m_nDeniedMask(0), m_nDeniedKind(0), m_bQuitOnly(false) {
  m_pCurrentConfig = CurrentSnapshot();
  m_pParser = std::make_unique<amSMTP_CommandParser>(m_pCurrentConfig->config);
  m_pGuard = std::make_unique<ConnectionGuard>(m_pCurrentConfig->config, ReceiveServiceState::GetRBLProxy());
  m_pParser->SetConnection(*this);
}

amReceiveSocketConnection::~amReceiveSocketConnection() {
  if (m_nDeniedMask == 0) LogDeniedConnection(refusal::kOther, std::wstring(), false);
  if (IsFileOpen()) TruncateFile();
  // A BDAT message whose last chunk never came: its file is no one's now.
  amSMTP_CommandParserData& chunked = GetParserData();
  amSMTP_CommandParser_State_ReceiveData::RemoveIfUnchanged(chunked.chunkFile, chunked.chunkFileDevice,
                                                            chunked.chunkFileInode);
  amSMTP_CommandParserData& data = GetParserData();
  if (data.transactionClosed == 0) {
    LogResourceMessage(GetReceiveMessageModule(), LogCategory::kSessionWarning, LogSeverity::kNormal,
                       MSG_INCOMPLETE_SESSION, data.connectionId, m_pGuard->getPeerName().c_str(),
                       m_pGuard->getPeerIP().c_str());
    data.transactionClosed = 1;
  }
  if (data.endedCleanly == 0) m_pGuard->sessionTerminatedEarly();
  m_pPendingRefusal.reset();
  if (m_bCountedActive) AddCounter(kActiveConnections, -1);
  if (m_bCountedSession) AddCounter(kOpenSessions, -1);
  if (m_bGreeted)
    CountAcceptedConnection();
  else
    CountDeniedConnection();
  // The parser refers to the guard: it goes first.
  m_pParser.reset();
  m_pGuard.reset();
}

amSMTP_CommandParserData& amReceiveSocketConnection::GetParserData() { return m_pParser->GetData(); }

uint16_t amReceiveSocketConnection::LocalPort() const {
  amInetAddr local;
  GetLocalAddress(local);
  return local.get_port_number();
}

bool amReceiveSocketConnection::IsSmtpsPort() const {
  return m_pCurrentConfig && LocalPort() == m_pCurrentConfig->config.getSMTPSPort();
}

bool amReceiveSocketConnection::ValidateConnection() {
  if (!IsSmtpsPort()) return true;
  // Without a usable certificate the handshake cannot succeed: refuse before it starts.
  if (!ReceiveServiceState::IsTLSAvailable()) return false;
  std::shared_ptr<amSMTP_ServerConfig> current = amSMTP_ServerConfigFactory::Instance().GetCurrent();
  return !(current && current->certificateInvalid.load() != 0);
}

void amReceiveSocketConnection::CheckBlockState() {
  int state = m_pGuard->getBlockState();
  for (const BlockRefusal& refusal : kRefusals) {
    if (refusal.state != state) continue;
    m_pParser->TraceSessionError(amwin::NarrowToWide(refusal.trace));
    m_nDeniedKind = refusal.kind;
    m_pPendingRefusal =
        amSMTP_ResponseFactory::Instance().Create(421, refusal.reply, m_pCurrentConfig->serverName.GetData());
    return;
  }
}

amSMTP_Response* amReceiveSocketConnection::ChooseOpeningReply() {
  const char* serverName = m_pCurrentConfig->serverName.GetData();
  if (ReceiveServiceState::IsServicePaused()) {
    std::unique_ptr<amSMTP_Response> reply = amSMTP_ResponseFactory::Instance().Create(421, kBusyText, serverName);
    reply->SetClose();
    m_nDeniedKind = refusal::kOther;
    NotifyRefusal(refusal::kOther, *reply);
    return reply.release();
  }
  if (m_pPendingRefusal) {
    std::unique_ptr<amSMTP_Response> refusal = std::move(m_pPendingRefusal);
    NotifyRefusal(m_nDeniedKind, *refusal);
    LogResourceMessage(GetReceiveMessageModule(), LogCategory::kRefusal, LogSeverity::kNormal,
                       MSG_CONNECTION_REJECTED_DENY_LIST, m_pGuard->getPeerName().c_str(),
                       m_pGuard->getPeerIP().c_str());
    if (m_pGuard->getActionRequired() != ConnectionGuard::ACTION_LOG_ONLY) {
      refusal->SetClose();
      return refusal.release();
    }
  }
  std::string date = FormatGreetingDate(time(nullptr));
  const std::wstring& greeting = m_pCurrentConfig->config.getGreetingText();
  if (greeting.empty())
    return amSMTP_ResponseFactory::Instance().Create(220, "%s ESMTP ready at %s", serverName, date.c_str()).release();
  // The configured greeting is the administrator's text: its line breaks make reply lines (the factory's
  // arguments cannot carry them, as a peer's text must never split a reply).
  std::unique_ptr<amSMTP_Response> head =
      amSMTP_ResponseFactory::Instance().Create(220, "%s - ready at %s", serverName, date.c_str());
  CBufferEx<char> text(head->GetText());
  text.Append("\r\n", 2);
  const std::string lines = amwin::WideToNarrow(greeting);
  text.Append(lines.data(), static_cast<int>(lines.size()));
  return amSMTP_ResponseFactory::Instance().CreateText(220, text).release();
}

bool amReceiveSocketConnection::OnConnect() {
  AddCounter(kActiveConnections, 1);
  m_bCountedActive = true;
  amInetAddr remote;
  GetRemoteAddress(remote);
  m_pGuard->setPeerIPAndName(remote, LocalPort());
  amSMTP_CommandParserData& data = GetParserData();
  data.connectionId = GetConnectionId();
  data.peerIP = m_pGuard->getPeerIP();
  const ReceiveServiceConfig& config = m_pCurrentConfig->config;
  data.startTlsOffered = config.isTLSEnabled() && (!config.isSMTPSEnabled() || !IsSmtpsPort());
  CheckBlockState();
  if (m_pPendingRefusal) {
    AddCounter(18, 1);
  } else {
    AddCounter(kOpenSessions, 1);
    m_bCountedSession = true;
    AddCounter(22, 1);
  }
  std::unique_ptr<amSMTP_Response> reply(ChooseOpeningReply());
  if (reply->GetCode() == 220) m_bGreeted = true;
  m_pParser->Start(std::move(reply));
  return true;
}

void amReceiveSocketConnection::OnDisconnect() {
  m_pParser->OnDisconnect(*this);
  Tracer::TraceLocation("amReceiveSocketConnection::OnDisconnect()\n");
}

void amReceiveSocketConnection::OnReadComplete(uint32_t bytes) { m_pParser->OnReadComplete(*this, bytes); }
void amReceiveSocketConnection::OnWriteComplete(uint32_t bytes) { m_pParser->OnWriteComplete(*this, bytes); }
void amReceiveSocketConnection::OnFileReadComplete(uint32_t bytes) { m_pParser->OnFileReadComplete(*this, bytes); }
void amReceiveSocketConnection::OnFileWriteComplete(uint32_t bytes) { m_pParser->OnFileWriteComplete(*this, bytes); }

void amReceiveSocketConnection::OnFileWriteError() {
  m_pParser->OnNotify(*this, amSMTP_CommandParser_State_ReceiveData::kNotifyFileWriteError);
}
void amReceiveSocketConnection::OnInactivityTimeout() { m_pParser->OnInactivityTimeout(*this); }
void amReceiveSocketConnection::OnPostedCompletion(uint32_t value) { m_pParser->OnNotify(*this, value); }
void amReceiveSocketConnection::OnDelayTimer() { m_pParser->OnDelayTimer(*this); }

int32_t amReceiveSocketConnection::GetTimeout() {
  if (!m_pCurrentConfig) {
    Tracer::TraceError("ASSERT(%s) false at %s:%d", "m_pCurrentConfig", "amReceiveSocketConnection", 659);
    return 300;
  }
  return static_cast<int32_t>(m_pCurrentConfig->config.getSMTPTimeout());
}

void amReceiveSocketConnection::AbandonMessage() {
  amSMTP_CommandParserData& data = GetParserData();
  if (IsFileOpen()) CloseFile();
  if (data.tempFilePath.GetLength() != 0) {
    const std::string path = amwin::ToUtf8(data.tempFilePath.GetString());
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
      Tracer::TraceError("amReceiveSocketConnection::AbandonMessage[%s]: Err = %d\n", path.c_str(), errno);
    }
  }
  amSMTP_CommandParser_State_ReceiveData::RemoveIfUnchanged(data.chunkFile, data.chunkFileDevice, data.chunkFileInode);
  data.ResetTransaction();
}

void amReceiveSocketConnection::KeepAlive() {
  RestartTimeoutTimer();
  GetParserData().lastActivity = static_cast<int64_t>(time(nullptr));
}

std::wstring amReceiveSocketConnection::RecordIP() const {
  std::wstring trueSource = m_pGuard->getTrueSourceIP();
  return trueSource.empty() ? m_pGuard->getPeerIP() : trueSource;
}

void amReceiveSocketConnection::LogDeniedConnection(int kind, const std::wstring& text, bool /*flag*/) {
  if ((m_nDeniedMask & kOneRecordKinds) != 0) return;
  if (kind == refusal::kAccepted && (m_nDeniedMask & 1u << refusal::kAccepted) != 0) return;
  if (kind >= 0 && kind <= 9) m_nDeniedMask |= 1u << kind;
  std::wstring trimmed = text;
  while (!trimmed.empty() && iswspace(trimmed.back())) trimmed.pop_back();
  CLogThread* logThread = CLogThread::Instance();
  if (logThread == nullptr) return;
  logThread->LogMessage(new CLogMessage::denied_connection(CString(RecordIP().c_str()), kind,
                                                           IsTLSActive() ? TRUE : FALSE, CString(trimmed.c_str()), 1));
}

void amReceiveSocketConnection::NotifyRefusal(int kind, const amSMTP_Response& reply) {
  amSMTP_Response& wire = const_cast<amSMTP_Response&>(reply);  // formatting on first use is not a change
  std::string text(wire.GetBuffer(), wire.GetLength());
  LogDeniedConnection(kind, amwin::NarrowToWide(TrimRight(text)), false);
}

// The greeting shows the date as the Received line writes it.
std::string amReceiveSocketConnection::FormatGreetingDate(time_t when) { return FormatHeaderDate(when); }
