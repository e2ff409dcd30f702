// The DATA body state; see the header.
#include "receiveservice/smtp/amSMTP_CommandParser_State_ReceiveData.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <new>

#include "family/amsenderauth/amEmailAuthManager.h"
#include "family/kyr/amQueueEntryManager.h"
#include "family/kyrperfmon/PerfMon.h"
#include "family/ordalogging/CLogMessage.h"
#include "family/ordalogging/CLogThread.h"
#include "family/qelplatform/StringUtil.h"
#include "family/qelplatform/Tracer.h"
#include "family/qelregistry/QELRegistry.h"
#include "family/rcvdlineparser/CRLIPAddressParserFactory.h"
#include "family/rcvdlineparser/CRLPData.h"
#include "family/rcvdlineparser/CReceivedLinesParser.h"
#include "platform/resources/ResourceApi.h"
#include "platform/win/Utf8.h"
#include "platform/win/WinError.h"
#include "receivepolicy/ConnectionGuard.h"
#include "receiveservice/base/ServiceLog.h"
#include "receiveservice/smtp/SMTPFileHeader.h"
#include "receiveservice/smtp/SessionAuthentication.h"
#include "receiveservice/smtp/amReadBufferCache.h"
#include "receiveservice/smtp/amReceiveSocketConnection.h"
#include "receiveservice/smtp/amSMTP_CommandParser.h"
#include "receiveservice/smtp/amSMTP_CommandParser_State_SendResponse.h"
#include "receiveservice/smtp/amSMTP_ResponseFactory.h"
#include "receiveservice/smtp/amSMTP_ServerConfig.h"

#include "generated/ORDARCV_messages.h"

using namespace ordarcv;

namespace {

// Whether `bytes` hold a CR LF; `crBefore`: the octet before them was a CR.
bool EndsALine(const char* bytes, size_t length, bool crBefore) {
  // A LF ends a line only when a CR comes right before it. For a LF at offset 0, that CR was the
  // last octet of the previous call, passed as crBefore. "ab\n" with crBefore false gives false;
  // "\nx" with crBefore true gives true.
  const char* end = bytes + length;
  for (const char* lf = static_cast<const char*>(std::memchr(bytes, '\n', length)); lf != nullptr;
       lf = static_cast<const char*>(std::memchr(lf + 1, '\n', static_cast<size_t>(end - lf - 1)))) {
    if (lf == bytes ? crBefore : lf[-1] == '\r') return true;
  }
  return false;
}

constexpr DWORD kCounterBytesReceived = 20;
constexpr DWORD kCounterMessagesReceived = 12;

// Nothing is counted when the counter memory is not available.
void AddToCounter(DWORD index, LONG value) {
  if (LONG* counter = PM_GetPerformanceCounterMemory(index)) __atomic_fetch_add(counter, value, __ATOMIC_RELAXED);
}

std::string Narrow(const std::wstring& text) { return StringUtil::WideToNarrow(text); }

// A true-source verdict of the connection guard: the session's block reason, the reply and its record kind.
struct TrueSourceVerdict {
  int state;
  const char* reason;  // null: none
  const char* text;    // "%s" is the server name
  int kind;
};

// TrueSourceReply looks this table up with the guard's block state. A state not listed here, and
// not a DNS blacklist or reputation block, brings no reply.
const TrueSourceVerdict kTrueSourceVerdicts[] = {
    {ConnectionGuard::BLOCK_DOS, "Blocking connection because IP is malicious (DOS)",
     "%s has refused your connection as your mail server has been temporarily blacklisted", refusal::kDenialOfService},
    {ConnectionGuard::BLOCK_DHA, "Blocking connection because IP is malicious (DHA)",
     "%s has refused your connection as your mail server has been temporarily blacklisted", refusal::kHarvest},
    {ConnectionGuard::BLOCK_BLACKLISTED_IP, "Blocking connection because IP is blacklisted",
     "%s has refused your connection because it has been configured to reject connections from your mail server",
     refusal::kUntrusted},
};

// The product named by its registry root, with its version when one is installed: "Tessaly Email Filter 5.0".
std::string RegistryText() {
  const std::wstring root = QELRegistry::getRootKeyPath();
  // With no backslash in the path, find_last_of returns npos and npos + 1 wraps to 0, so the whole
  // path is used.
  std::string text = Narrow(root.substr(root.find_last_of(L'\\') + 1));
  const std::wstring version = QELRegistry::getProductVersion();
  if (!version.empty()) text += " " + Narrow(version);
  return text;
}

// String 8302 of the message module, "True Source IP:".
std::wstring TrueSourceLabel() {
  wchar_t text[128] = {};
  // LoadStringW returns the number of characters copied, at most 127 here. Zero means the string
  // is missing, and the built-in text is used.
  if (LoadStringW(GetReceiveMessageModule(), 8302, text, 128) > 0) return text;
  return L"True Source IP:";
}

// The Received-lines parser is stateless; one serves every session.
const CReceivedLinesParser kReceivedLinesParser;

}  // namespace

// FindHeaderEnd tries these in table order. The first one that occurs anywhere in the block wins,
// not the one at the earliest position. The entries are mixes of CR and LF, some followed by a
// space or a tab.
const char* const amSMTP_CommandParser_State_ReceiveData::HeaderEndMarkers[kHeaderEndMarkerCount] = {
    "\r\r\n",     "\r\n\n",     "\n\r\n",     "\n\n\n",     "\r\r\n ",    "\r\n\n ",    "\n\r\n ",
    "\n\n\n ",    "\r\r\n\t",   "\r\n\n\t",   "\n\r\n\t",   "\n\n\n\t",   "\r\r\r\r",   "\r\r\r\n",
    "\r\r\n\r",   "\r\r\n\n",   "\r\n\r\r",   "\r\n\r\n",   "\r\n\n\r",   "\r\n\n\n",   "\n\r\r\r",
    "\n\r\r\n",   "\n\r\n\r",   "\n\r\n\n",   "\n\n\r\r",   "\n\n\r\n",   "\n\n\n\r",   "\n\n\n\n",
};

// The constructor records the device and inode of the message file at the temp path. The
// destructor then removes the path only while it still names that same file.
amSMTP_CommandParser_State_ReceiveData::amSMTP_CommandParser_State_ReceiveData(amSMTP_CommandParser* parser)
    : amSMTP_CommandParser_State(parser),
      m_bAsyncFileWritePending(false),
      m_bHeaderWritten(false),
      m_bHeaderEndSeen(false),
      m_nHeaderLength(0),
      m_nBlockBytesWritten(0),
      m_pReadBuffer(amReadBufferCache::Take()),
      m_bDiscarding(false) {
  // With no parser or no temp path nothing is recorded, and the destructor removes nothing.
  if (parser == nullptr) return;
  const std::string path = amwin::ToUtf8(std::wstring(parser->GetData().tempFilePath.View()));
  if (path.empty()) return;
  // The open message file is the one at that path (DATA and BDAT open it there): asked through its
  // descriptor, without walking the path again.
  uint64_t device = 0;
  uint64_t inode = 0;
  amReceiveSocketConnection* conn = parser->GetConnection();
  struct stat status {};
  const bool known = conn != nullptr && conn->IsFileOpen() && conn->GetFileIdentity(device, inode);
  if (!known) {
    // Not asked through a descriptor of its own: the path tells, or the file was never made.
    if (::stat(path.c_str(), &status) != 0) return;
    device = status.st_dev;
    inode = status.st_ino;
  }
  // The file stays unsettled until HandOff, DeleteMessageFile or KeepFileBetweenChunks clears
  // m_strUnsettledFile.
  m_strUnsettledFile = path;
  m_nUnsettledDevice = device;
  m_nUnsettledInode = inode;
}

// A message file still unsettled when the state goes is removed, and the read buffer goes back to
// the shared cache.
amSMTP_CommandParser_State_ReceiveData::~amSMTP_CommandParser_State_ReceiveData() {
  RemoveIfUnchanged(m_strUnsettledFile, m_nUnsettledDevice, m_nUnsettledInode);
  // No read is outstanding once the state goes (reads and state changes follow each other).
  amReadBufferCache::Give(std::move(m_pReadBuffer));
}

// Comparing device and inode keeps the code from removing a different file that now has this path.
// A path that no longer exists is left alone.
void amSMTP_CommandParser_State_ReceiveData::RemoveIfUnchanged(const std::string& path, uint64_t device,
                                                               uint64_t inode) {
  if (path.empty()) return;
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0 && status.st_dev == device && status.st_ino == inode) ::unlink(path.c_str());
}

// Moves the file's path and identity into the parser data and clears the state's own record, so
// this state's destructor leaves the file for the next chunk.
void amSMTP_CommandParser_State_ReceiveData::KeepFileBetweenChunks(amSMTP_CommandParserData& data) {
  data.chunkFile = m_strUnsettledFile;
  data.chunkFileDevice = m_nUnsettledDevice;
  data.chunkFileInode = m_nUnsettledInode;
  m_strUnsettledFile.clear();
}

// Returns the table index of the first marker found and sets position to where it occurs. -1
// leaves position untouched.
int amSMTP_CommandParser_State_ReceiveData::FindHeaderEnd(const char* block, size_t length, size_t& position) {
  const std::string_view text(block, length);
  for (int i = 0; i < kHeaderEndMarkerCount; ++i) {
    const size_t found = text.find(HeaderEndMarkers[i]);
    if (found != std::string_view::npos) {
      position = found;
      return i;
    }
  }
  return -1;
}

// True once the unstuffer has seen the end of the DATA body, or once the parser's last-chunk flag
// is set. ProcessData sets that flag at the end of the body, and a LAST chunk sets it as well.
bool amSMTP_CommandParser_State_ReceiveData::IsEndSeen() const {
  return m_Unstuffer.IsEndSeen() || m_pCommandParser->IsLastChunkReceived();
}

// Without a read buffer from the cache nothing can be read, so the connection is closed and false
// returned. Otherwise up to kReadSize octets are read into the buffer.
bool amSMTP_CommandParser_State_ReceiveData::StartRead(amReceiveSocketConnection& conn) {
  if (!m_pReadBuffer) {
    conn.Close();
    return false;
  }
  return conn.Read(m_pReadBuffer.get(), kReadSize);
}

void amSMTP_CommandParser_State_ReceiveData::SendReply(amReceiveSocketConnection&,
                                                       std::unique_ptr<amSMTP_Response> reply) {
  ChangeState(std::make_unique<amSMTP_CommandParser_State_SendResponse>(m_pCommandParser, std::move(reply)));
}

std::unique_ptr<amSMTP_Response> amSMTP_CommandParser_State_ReceiveData::LocalErrorReply() {
  // 451 is a transient failure, so the client may send the message again.
  return amSMTP_ResponseFactory::Instance().Create(451, "Requested action aborted: local error in processing");
}

// The file is closed before it is unlinked, and clearing m_strUnsettledFile spares the destructor
// a second removal. A file that is already gone (ENOENT) is not an error; routine names the caller
// in the trace.
void amSMTP_CommandParser_State_ReceiveData::DeleteMessageFile(amReceiveSocketConnection& conn, const char* routine) {
  if (conn.IsFileOpen()) conn.CloseFile();
  m_strUnsettledFile.clear();
  amSMTP_CommandParserData& data = conn.GetParserData();
  if (data.tempFilePath.GetLength() == 0) return;
  const std::string path = amwin::ToUtf8(data.tempFilePath.GetString());
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    Tracer::TraceError("amSMTP_CommandParser_State_ReceiveData::%s[%s]: Err = %d\n", routine, path.c_str(), errno);
  }
}

void amSMTP_CommandParser_State_ReceiveData::Refuse(amReceiveSocketConnection& conn,
                                                    std::unique_ptr<amSMTP_Response> reply) {
  // Once the message is refused nothing more is stored: m_PendingBlock is dropped and m_bDone set.
  // ProcessData releases a deferred reply when the end of data is seen, and m_bDiscarding keeps
  // body octets from being stored until then.
  DeleteMessageFile(conn, "Refuse");
  m_PendingBlock.clear();
  conn.GetParserData().m_bDone = 1;
  // A 421 ends the session now; any other refusal (5xx, or 451 for a failed write) waits for the end of the
  // data so that the rest of the body is not read as commands.
  if (reply->GetCode() == 421 || IsEndSeen()) {
    m_pCommandParser->QueueReply(std::move(reply));
    return;
  }
  m_pDeferredReply = std::move(reply);
  m_bDiscarding = true;
}

void amSMTP_CommandParser_State_ReceiveData::OnEnter(amReceiveSocketConnection& conn) {
  // Bytes that came with the DATA line are body bytes.
  if (m_pCommandParser->GetPendingLength() != 0) {
    OnReadComplete(conn, 0);
  } else {
    StartRead(conn);
  }
}

// The parser passes the new octets to ParseLines, here ProcessData, which may queue a reply. A
// queued reply is sent first and replaces this state.
void amSMTP_CommandParser_State_ReceiveData::OnReadComplete(amReceiveSocketConnection& conn, uint32_t bytes) {
  AddToCounter(kCounterBytesReceived, static_cast<LONG>(bytes));
  m_pCommandParser->AddReceivedData(m_pReadBuffer.get(), bytes);
  if (m_pCommandParser->HasReplies()) {
    if (m_bAsyncFileWritePending) Tracer::Assert("!m_bAsyncFileWritePending", __FILE__, __LINE__);
    SendReply(conn, m_pCommandParser->PopReply());
    return;
  }
  if (m_bDiscarding) {
    StartRead(conn);
    return;
  }
  if (!conn.IsFileOpen()) return;
  // The header is built only once the header end or the data end is seen, because it carries the
  // true source that CheckTrueSource determines while the headers are read.
  if (!m_bHeaderWritten && (m_bHeaderEndSeen || IsEndSeen())) MakeSMTPFileHeader(conn, *conn.GetConfig());
  // Blocks are batched: with fewer than kReadSize octets pending before the end of data, another
  // read starts instead of a write.
  if (m_PendingBlock.size() < kReadSize && !IsEndSeen()) {
    StartRead(conn);
    return;
  }
  // A full batch is written even when the header end has not been seen yet. The header is
  // therefore built now at the latest, with whatever true source is known.
  if (!m_bHeaderWritten) MakeSMTPFileHeader(conn, *conn.GetConfig());
  if (m_PendingBlock.empty()) {  // the last read held only the end-of-data line
    CompleteMessage(conn);
    return;
  }
  // A write that cannot start refuses the message. AfterBlock then sends a queued reply or keeps
  // reading to discard the rest.
  if (std::unique_ptr<amSMTP_Response> reply =
          WriteToFile(conn, m_PendingBlock.data(), static_cast<uint32_t>(m_PendingBlock.size()))) {
    Refuse(conn, std::move(reply));
    AfterBlock(conn);
  }
}

// After a write could not go on: send what is queued, or keep discarding to the end of the data.
void amSMTP_CommandParser_State_ReceiveData::AfterBlock(amReceiveSocketConnection& conn) {
  // Refuse queues the reply only for a 421 or after the end of data. Otherwise the reply is
  // deferred and reading continues.
  if (m_pCommandParser->HasReplies()) {
    SendReply(conn, m_pCommandParser->PopReply());
  } else {
    StartRead(conn);
  }
}

// Consumed octets add up across calls. The session is kept alive when a unit, a line or a chunk,
// finishes or when the total reaches kProgressBytes, and the count then restarts from zero. A null
// conn only adds up.
void amSMTP_CommandParser_State_ReceiveData::NoteProgress(amReceiveSocketConnection* conn, size_t consumed,
                                                          bool unitDone) {
  m_nBytesSinceProgress += consumed;
  if (conn == nullptr || (!unitDone && m_nBytesSinceProgress < kProgressBytes)) return;
  conn->KeepAlive();
  m_nBytesSinceProgress = 0;
}

void amSMTP_CommandParser_State_ReceiveData::ParseLines(CBufferEx<char>& input, amSMTP_ResponseList& replies,
                                                        amReceiveSocketConnection* conn) {
  ProcessData(input, replies, conn);
}

void amSMTP_CommandParser_State_ReceiveData::ProcessData(CBufferEx<char>& input, amSMTP_ResponseList& replies,
                                                         amReceiveSocketConnection* conn) {
  // Read before Process, so that the last-chunk flag below is set only on the call where the end
  // first appears.
  const bool endBefore = m_Unstuffer.IsEndSeen();
  std::string block;
  size_t removed = 0;
  // The unstuffer writes body octets into block and stops at the end of data. consumed can be less
  // than the input length, and only consumed octets are deleted, so whatever follows stays in the
  // input as the next command.
  const size_t consumed = m_Unstuffer.Process(input.GetData(), static_cast<size_t>(input.GetLength()), block, removed);
  // A line is progress only with its CR LF: a bare LF every few seconds does not keep the session open.
  const bool lineEnded = consumed != 0 && m_nBytesSinceProgress + consumed < kProgressBytes &&
                         EndsALine(input.GetData(), consumed, m_bProgressCR);
  // Whether the last consumed octet is a CR is carried over, so a CR LF split across two reads
  // still ends a line.
  if (consumed != 0) m_bProgressCR = input.GetData()[consumed - 1] == '\r';
  NoteProgress(conn, consumed, lineEnded);
  input.Delete(0, static_cast<int>(consumed));
  if (m_Unstuffer.IsEndSeen() && !endBefore) m_pCommandParser->SetLastChunkReceived();

  // While discarding, body octets are consumed and dropped. At the end of data the deferred reply
  // joins the queue, where OnReadComplete finds it and sends it.
  if (m_bDiscarding) {
    if (IsEndSeen() && m_pDeferredReply) {
      replies.push_back(std::move(m_pDeferredReply));
      m_bDiscarding = false;
    }
    return;
  }
  if (conn == nullptr || !conn->IsFileOpen()) return;
  // The true source is checked before the block is kept, so a refused block is never stored.
  if (std::unique_ptr<amSMTP_Response> reply =
          CheckTrueSource(*conn, block.data(), static_cast<uint32_t>(block.size()))) {
    Refuse(*conn, std::move(reply));
    return;
  }
  if (m_bAsyncFileWritePending) {
    Tracer::Assert("!m_bAsyncFileWritePending", __FILE__, __LINE__);
    return;
  }
  m_PendingBlock += block;
  // The guard counts the body octets after unstuffing, and CheckMessageFileSize reads its verdict
  // at once.
  conn->GetParserData().messageGuard.incrementReceivedData(block.size());
  if (std::unique_ptr<amSMTP_Response> reply = CheckMessageFileSize(*conn)) Refuse(*conn, std::move(reply));
}

// No check runs once the header end has been seen. For a connection not classed as a true-source
// relay, only the header end is tracked. For a relay, each block's Received lines are parsed into
// the session's CRLPData, which is made once and kept across blocks. The verdict waits until that
// parse completes or, if it never does, until the end of data.
std::unique_ptr<amSMTP_Response> amSMTP_CommandParser_State_ReceiveData::CheckTrueSource(
    amReceiveSocketConnection& conn, const char* block, uint32_t length) {
  ConnectionGuard& guard = conn.GetGuard();
  if (m_bHeaderEndSeen) return nullptr;
  size_t position = 0;
  if (guard.getConnectionClassification() != ConnectionGuard::TRUE_SOURCE_RELAY) {
    if (FindHeaderEnd(block, length, position) >= 0) m_bHeaderEndSeen = true;
    return nullptr;
  }
  amSMTP_CommandParserData& data = conn.GetParserData();
  if (!data.receivedLinesData) {
    data.receivedLinesData = std::make_unique<CRLPData>(CRLIPAddressParserFactory::CreateIPAddressParser(0));
  }
  CRLPData& lines = *data.receivedLinesData;
  lines.Init(block, length);
  if (kReceivedLinesParser.Parse(lines) == CReceivedLinesParser::PARSE_COMPLETE) {
    m_bHeaderEndSeen = true;
    guard.determineTrueSourceIP(&lines);
  } else {
    if (FindHeaderEnd(block, length, position) >= 0) m_bHeaderEndSeen = true;
    guard.determineTrueSourceIP(&lines);
    if (!m_pCommandParser->IsLastChunkReceived()) return nullptr;
  }
  const std::wstring acceptText = data.bdatTransfer != 0 ? L"Message transfer initiated using BDAT"
                                                         : L"Enter mail, terminate with '.' alone on a line";
  HMODULE module = GetReceiveMessageModule();
  const std::wstring trueSource = guard.getTrueSourceIP();
  // With no true source found, the message is accepted and logged as accepted.
  if (trueSource.empty()) {
    LogResourceMessage(module, LogCategory::kCommand, LogSeverity::kDetail, MSG_TRUE_SOURCE_KNOWN, data.connectionId);
    conn.LogDeniedConnection(refusal::kAccepted, acceptText, false);
    return nullptr;
  }
  LogResourceMessage(module, LogCategory::kCommand, LogSeverity::kDetail, MSG_TRUE_SOURCE_DETECTED, trueSource.c_str());
  std::unique_ptr<amSMTP_Response> reply = TrueSourceReply(conn);
  // With ACTION_LOG_ONLY the guard's reply is dropped, but the SPF check below may still refuse
  // the message.
  if (reply && guard.getActionRequired() == ConnectionGuard::ACTION_LOG_ONLY) reply.reset();
  bool spfFailed = false;
  if (std::unique_ptr<amSMTP_Response> spfReply = CheckTrueSourceSPF(conn, spfFailed)) reply = std::move(spfReply);
  // Accepted is logged only when neither check refused; an SPF failure has already logged its own
  // record.
  if (!reply && !spfFailed) conn.LogDeniedConnection(refusal::kAccepted, acceptText, false);
  return reply;
}

std::unique_ptr<amSMTP_Response> amSMTP_CommandParser_State_ReceiveData::CheckTrueSourceSPF(
    amReceiveSocketConnection& conn, bool& failed) {
  // Runs only when SPF is on for the true source IP. A pass keeps the session's authentication
  // result. A failure sets failed and replies with the outcome's code and text.
  failed = false;
  const EmailAuthenticationObjects& objects = conn.GetConfig()->config.getEmailAuthenticationObjects();
  if (!amEmailAuthManager::GetInstance()->GetIsSPFOnForTrueSourceIP(objects)) return nullptr;
  SessionAuthOutcome outcome = AuthenticateSession(conn, amEmailAuthManager::STAGE_TRUE_SOURCE);
  if (outcome.passed != 0) {
    KeepPassedAuthentication(conn, outcome);
    return nullptr;
  }
  failed = true;
  // Codes above 500 are described as blocking, all others as logging only.
  const wchar_t* reason = outcome.code > 500 ? L"Blocking connection because SPF record for IP is missing or invalid"
                                             : L"Logging connection because SPF record for IP is missing or invalid";
  m_pCommandParser->TraceSessionError(reason);
  LogResourceMessage(GetReceiveMessageModule(), LogCategory::kRefusal, LogSeverity::kNormal, MSG_SESSION_NOTE,
                     conn.GetParserData().connectionId, reason);
  std::unique_ptr<amSMTP_Response> reply =
      amSMTP_ResponseFactory::Instance().CreateText(outcome.code, outcome.replyText);
  // The refusal (550 or 451) is about this message; the session goes on.
  conn.LogDeniedConnection(refusal::kSenderAuthentication, StringUtil::NarrowToWide(outcome.replyText.GetString()),
                           false);
  return reply;
}

std::unique_ptr<amSMTP_Response> amSMTP_CommandParser_State_ReceiveData::TrueSourceReply(
    amReceiveSocketConnection& conn) {
  ConnectionGuard& guard = conn.GetGuard();
  // A DNS blacklist or reputation block always answers 421. The log-only wording is built here as
  // well, and CheckTrueSource drops that reply under ACTION_LOG_ONLY.
  const int state = guard.getBlockState();
  amSMTP_ResponseFactory& factory = amSMTP_ResponseFactory::Instance();
  const char* serverName = conn.GetConfig()->serverName.GetString();
  amSMTP_CommandParser& parser = *m_pCommandParser;
  if (state == ConnectionGuard::BLOCK_DNS_BLACKLIST || state == ConnectionGuard::BLOCK_REPUTATION) {
    const int kind = state == ConnectionGuard::BLOCK_DNS_BLACKLIST ? refusal::kDnsBlacklist : refusal::kReputation;
    std::unique_ptr<amSMTP_Response> reply;
    if (guard.getActionRequired() == ConnectionGuard::ACTION_LOG_ONLY) {
      reply = factory.Create(421, "%s has logged your connection as server(%s) appears to be blacklisted", serverName,
                             Narrow(guard.getBLname()).c_str());
    } else {
      parser.TraceSessionError(L"Blocking connection because IP has bad reputation");
      reply = factory.Create(421, "%s has refused your connection as server appears to be blacklisted", serverName);
    }
    // Refused in the middle of the data: the session ends with the reply.
    reply->SetClose();
    conn.NotifyRefusal(kind, *reply);
    return reply;
  }
  // Other block states are looked up in kTrueSourceVerdicts. Each match answers 421 with the
  // server name, closes the session, and is reported with the verdict's kind.
  for (const TrueSourceVerdict& verdict : kTrueSourceVerdicts) {
    if (verdict.state != state) continue;
    parser.TraceSessionError(StringUtil::NarrowToWide(verdict.reason));
    std::unique_ptr<amSMTP_Response> reply = factory.Create(421, verdict.text, serverName);
    reply->SetClose();
    if (state == ConnectionGuard::BLOCK_BLACKLISTED_IP) {
      // The deny-list record names the peer and the true source, the latter after the localized
      // label.
      const std::wstring source = TrueSourceLabel() + guard.getTrueSourceIP();
      LogResourceMessage(GetReceiveMessageModule(), LogCategory::kRefusal, LogSeverity::kNormal,
                         MSG_CONNECTION_REJECTED_DENY_LIST, guard.getPeerName().c_str(), source.c_str());
    }
    conn.NotifyRefusal(verdict.kind, *reply);
    return reply;
  }
  return nullptr;
}

std::unique_ptr<amSMTP_Response> amSMTP_CommandParser_State_ReceiveData::CheckMessageFileSize(
    amReceiveSocketConnection& conn) {
  amSMTP_CommandParserData& data = conn.GetParserData();
  const char* text = nullptr;
  const wchar_t* reason = nullptr;
  // The block state is what MessageGuard has reached from the counts given to
  // incrementReceivedData. Both limits answer 552 and end the session, and the file is already
  // deleted here.
  switch (data.messageGuard.getBlockState()) {
    case MessageGuard::MSG_TOO_BIG:
      reason = L"Blocking connection because message too big";
      text = "%s is configured to reject this message as it exceeds system limits";
      break;
    case MessageGuard::MSG_CONNECTION_DATA_EXCEEDED:
    case MessageGuard::MSG_CONNECTION_DATA_EXCEEDED_ALONE:
      reason = L"Blocking connection because connection size limit exceeded";
      text = "%s is configured to reject this message as the total data limit per connection has been exceeded";
      break;
    default:
      return nullptr;
  }
  m_pCommandParser->TraceSessionError(reason);
  DeleteMessageFile(conn, "CheckMessageFileSize");
  std::unique_ptr<amSMTP_Response> reply =
      amSMTP_ResponseFactory::Instance().Create(552, text, conn.GetConfig()->serverName.GetString());
  reply->SetClose();
  conn.NotifyRefusal(refusal::kLimit, *reply);
  return reply;
}

std::unique_ptr<amSMTP_Response> amSMTP_CommandParser_State_ReceiveData::WriteToFile(amReceiveSocketConnection& conn,
                                                                                    const char* data,
                                                                                    uint32_t length) {
  if (m_bAsyncFileWritePending) Tracer::Assert("!m_bAsyncFileWritePending", __FILE__, __LINE__);
  if (data == nullptr || length == 0) {
    Tracer::Assert("data != NULL && length != 0", __FILE__, __LINE__);
    return nullptr;
  }
  amSMTP_CommandParserData& parserData = conn.GetParserData();
  // Subtracting instead of adding keeps the check from overflowing, since fileSize only grows by
  // writes that fit. With fileSize 100 below kMaxFileOffset, a 200-octet write is refused.
  if (length > kMaxFileOffset - parserData.fileSize) {
    // The file cannot hold it: refused, never written at a wrapped or invalid offset.
    LogResourceMessage(GetReceiveMessageModule(), LogCategory::kService, LogSeverity::kNormal,
                       MSG_TEMPORARY_FILE_WRITE_ERROR, parserData.connectionId, parserData.tempFilePath.GetString(),
                       StringUtil::NarrowToWide(std::strerror(EFBIG)).c_str());
    return amSMTP_ResponseFactory::Instance().Create(
        552, "%s is configured to reject this message as it exceeds system limits",
        conn.GetConfig()->serverName.GetString());
  }
  // The flag is set before WriteFile, and OnFileWriteComplete clears it when the write completes.
  // If the start fails it is cleared here, and errno is saved before logging can change it.
  m_bAsyncFileWritePending = true;
  if (conn.WriteFile(data, length, parserData.fileSize)) return nullptr;
  const int error = errno;
  m_bAsyncFileWritePending = false;
  LogResourceMessage(GetReceiveMessageModule(), LogCategory::kService, LogSeverity::kNormal,
                     MSG_TEMPORARY_FILE_WRITE_ERROR, parserData.connectionId, parserData.tempFilePath.GetString(),
                     StringUtil::NarrowToWide(std::strerror(error)).c_str());
  // The message cannot be stored: a transient failure, never a verdict on the message.
  return LocalErrorReply();
}

// Clears the write state and refuses with the given reply, or with a 451 when there is none. It
// then sends the reply or keeps discarding.
void amSMTP_CommandParser_State_ReceiveData::FailWrite(amReceiveSocketConnection& conn,
                                                       std::unique_ptr<amSMTP_Response> reply) {
  m_bAsyncFileWritePending = false;
  m_nBlockBytesWritten = 0;
  Refuse(conn, reply ? std::move(reply) : LocalErrorReply());
  AfterBlock(conn);
}

void amSMTP_CommandParser_State_ReceiveData::OnNotify(amReceiveSocketConnection& conn, uint32_t value) {
  // A commit result takes priority; a write error counts only while a write is outstanding.
  if (std::unique_ptr<amSMTP_Response> reply; TakeCommitResult(conn, value, reply)) {
    m_pCommandParser->ClearLastChunkReceived();
    SendReply(conn, std::move(reply));
    return;
  }
  if (value != kNotifyFileWriteError || !m_bAsyncFileWritePending) return;
  amSMTP_CommandParserData& data = conn.GetParserData();
  LogResourceMessage(GetReceiveMessageModule(), LogCategory::kService, LogSeverity::kNormal,
                     MSG_TEMPORARY_FILE_WRITE_ERROR, data.connectionId, data.tempFilePath.GetString(),
                     L"the write did not complete");
  FailWrite(conn, nullptr);
}

bool amSMTP_CommandParser_State_ReceiveData::TakeCommitResult(amReceiveSocketConnection& conn, uint32_t value,
                                                              std::unique_ptr<amSMTP_Response>& reply) {
  // Acts only while a commit is pending, so a repeated notification falls through. ClearMessage
  // runs after Committed because LogReceivedMessage still reads the recipients and the temp path.
  if ((value != kNotifyCommitted && value != kNotifyCommitFailed) || !m_bCommitPending) return false;
  m_bCommitPending = false;
  reply = Committed(conn, value == kNotifyCommitted);
  ClearMessage(conn.GetParserData());
  return true;
}

void amSMTP_CommandParser_State_ReceiveData::OnFileWriteComplete(amReceiveSocketConnection& conn, uint32_t bytes) {
  amSMTP_CommandParserData& data = conn.GetParserData();
  // A partial completion continues from m_nBlockBytesWritten; data.fileSize is both the file's
  // length and the next write's offset. After the whole block, more body means another read, and
  // the end of data completes the message.
  m_nBlockBytesWritten += bytes;
  data.fileSize += bytes;
  m_bAsyncFileWritePending = false;
  if (m_nBlockBytesWritten < m_PendingBlock.size()) {
    if (std::unique_ptr<amSMTP_Response> reply =
            WriteToFile(conn, m_PendingBlock.data() + m_nBlockBytesWritten,
                        static_cast<uint32_t>(m_PendingBlock.size() - m_nBlockBytesWritten))) {
      FailWrite(conn, std::move(reply));
    }
    return;
  }
  m_PendingBlock.clear();
  m_nBlockBytesWritten = 0;
  if (!IsEndSeen()) {
    StartRead(conn);
    return;
  }
  CompleteMessage(conn);
}

void amSMTP_CommandParser_State_ReceiveData::CompleteMessage(amReceiveSocketConnection& conn) {
  // A null reply means the commit is pending and OnNotify answers later. The last-chunk flag is
  // cleared for the next message.
  std::unique_ptr<amSMTP_Response> reply = FinishMessage(conn);
  if (!reply) return;  // the commit of the hand-off sends it (OnNotify)
  m_pCommandParser->ClearLastChunkReceived();
  SendReply(conn, std::move(reply));
}

std::unique_ptr<amSMTP_Response> amSMTP_CommandParser_State_ReceiveData::FinishMessage(
    amReceiveSocketConnection& conn) {
  amSMTP_CommandParserData& data = conn.GetParserData();
  HMODULE module = GetReceiveMessageModule();
  LogResourceMessage(module, LogCategory::kCommand, LogSeverity::kDetail, MSG_MESSAGE_TERMINATION, data.connectionId);
  // With no open file there is nothing to hand off, so the answer is 451. ClearMessage runs only
  // when the reply is final.
  std::unique_ptr<amSMTP_Response> reply = conn.IsFileOpen() ? HandOff(conn) : LocalErrorReply();
  if (reply) ClearMessage(data);
  return reply;
}

void amSMTP_CommandParser_State_ReceiveData::ClearMessage(amSMTP_CommandParserData& data) {
  // Resets the per-message envelope so that the next transaction starts from an empty one.
  data.recipientCount = 0;
  data.recipientList.SetLength(0);
  data.tempFilePath.SetLength(0);
  data.finalFilePath.SetLength(0);
  data.bdatTransfer = 0;
}

void amSMTP_CommandParser_State_ReceiveData::LogReceivedMessage(amReceiveSocketConnection& conn,
                                                                const std::wstring& timeText, int64_t fileSize) {
  amSMTP_CommandParserData& data = conn.GetParserData();
  ConnectionGuard& guard = conn.GetGuard();
  const std::wstring sender = StringUtil::NarrowToWide(std::string(data.senderAddress.View()));
  const std::wstring recipients = StringUtil::NarrowToWide(std::string(data.recipientList.View()));
  CLogThread* logThread = CLogThread::Instance();
  if (logThread != nullptr && logThread->CheckMask(CLogMessage::kReceiveLogCategory)) {
    auto* entry = new CLogMessage::receive_log_entry();
    entry->m_messageId = FormatMessageId(data.messageGUID).c_str();
    entry->m_sender = CLogMessage::address_entry(sender.c_str());
    entry->m_recipients = CLogMessage::address_list(recipients.c_str());
    entry->m_recipients.SetStatus(0x20001, timeText.c_str());
    entry->m_peerName = guard.getPeerName().c_str();
    entry->m_peerIP = guard.getPeerIP().c_str();
    // The logged size leaves out the envelope header: a 5000-octet file with a 600-octet header
    // logs 4400. A file no larger than the header logs 0.
    entry->m_size = fileSize > static_cast<int64_t>(m_nHeaderLength) ? static_cast<ULONGLONG>(fileSize - m_nHeaderLength) : 0;
    entry->m_timeText = timeText.c_str();
    entry->m_tls = conn.IsTLSActive() ? TRUE : FALSE;
    logThread->LogMessage(entry);
  }
  const std::wstring path(data.tempFilePath.View());
  // The file name follows the last slash or backslash. With neither, npos + 1 is 0 and the whole
  // path is used.
  const std::wstring fileName = path.substr(path.find_last_of(L"/\\") + 1);
  // The same record goes to both categories.
  for (UINT category : {LogCategory::kMessage, LogCategory::kMessageDetail}) {
    LogResourceMessage(GetReceiveMessageModule(), category, LogSeverity::kDetail, MSG_MESSAGE_RECEIVED,
                       data.connectionId, fileName.c_str(), sender.c_str(), recipients.c_str(), timeText.c_str(),
                       static_cast<long long>(fileSize));
  }
}

std::unique_ptr<amSMTP_Response> amSMTP_CommandParser_State_ReceiveData::HandOff(amReceiveSocketConnection& conn) {
  amSMTP_CommandParserData& data = conn.GetParserData();
  // The time text and file size are taken now, at hand-off, and kept for Committed, which may run
  // later from the commit notification.
  const time_t now = std::time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  char timeText[80];
  // LC_TIME stays "C": English names.
  std::strftime(timeText, sizeof timeText, "%A, %d %B %Y, %H:%M:%S", &local);
  m_strCommitTime = StringUtil::NarrowToWide(timeText);
  m_nCommitFileSize = static_cast<int64_t>(data.fileSize);

  const std::wstring tempPath(data.tempFilePath.View());
  std::function<void(uint32_t)> notify = conn.PreparePostedCompletion();
  bool handedOff = false;
  // With a completion handler, the file goes to the queue and the reply waits for the commit.
  // Without one, the file is closed and moved at once, and the reply follows immediately.
  if (notify) {
    // One rename now; the 250 waits for the group commit that puts the file and its name on disk. A lone
    // message is synced right here when no other session shares this loop (the wait holds up nobody). The
    // open file goes with it, to be synced through and closed by the commit.
    const bool mayWait = conn.IsAloneOnLoop();
    handedOff = amQueueEntryManager::GetInstance()->HandOff(
        tempPath.c_str(), 0, m_strHandedOffName, m_strHandedOffPath,
        [notify](bool synced) { notify(synced ? kNotifyCommitted : kNotifyCommitFailed); }, mayWait,
        conn.DetachFile());
    if (!handedOff) notify(kNotifyNothing);  // the completion was counted: it must come
  } else {
    conn.CloseFile();
    // Without a handler to be told later, the durable move of its own.
    handedOff = amQueueEntryManager::GetInstance()->amMoveFile(tempPath.c_str(), 0, m_strHandedOffName,
                                                               m_strHandedOffPath);
  }
  // A failed hand-off deletes the file, ends the transaction and answers 451.
  if (!handedOff) {
    const DWORD error = GetLastError();
    LogResourceMessage(GetReceiveMessageModule(), LogCategory::kService, LogSeverity::kNormal, MSG_HAND_OFF_FAILED,
                       data.connectionId, tempPath.c_str(), std::to_wstring(error).c_str());
    DeleteMessageFile(conn, "HandOff");
    data.m_bDone = 1;
    data.ResetTransaction();
    return LocalErrorReply();
  }
  // The file now belongs to the queue, so the destructor must not remove the path.
  m_strUnsettledFile.clear();
  if (notify) {
    m_bCommitPending = true;
    return nullptr;
  }
  return Committed(conn, true);
}

std::unique_ptr<amSMTP_Response> amSMTP_CommandParser_State_ReceiveData::Committed(amReceiveSocketConnection& conn,
                                                                                  bool synced) {
  amSMTP_CommandParserData& data = conn.GetParserData();
  if (!synced) {
    // The hand-off removed the file: nothing was received.
    LogResourceMessage(GetReceiveMessageModule(), LogCategory::kService, LogSeverity::kNormal, MSG_HAND_OFF_FAILED,
                       data.connectionId, m_strHandedOffPath.c_str(), L"the queue folder could not be synced");
    data.m_bDone = 1;
    data.ResetTransaction();
    return LocalErrorReply();
  }
  // Recorded as received only once it is durably queued.
  LogReceivedMessage(conn, m_strCommitTime, m_nCommitFileSize);
  // On success the transaction is reset and the queue path kept as finalFilePath. The session,
  // guard and global counters each count one more message.
  data.ResetTransaction();
  data.finalFilePath = m_strHandedOffPath.c_str();
  data.messageFinished = 1;
  ++data.messagesInSession;
  data.endedCleanly = 1;
  conn.GetGuard().incrementMessagesRecieved();
  amSMTP_CommandParser::AddMessage();
  AddToCounter(kCounterMessagesReceived, 1);
  std::unique_ptr<amSMTP_Response> reply = amSMTP_ResponseFactory::Instance().Create(250, "OK");
  Tracer::TraceLocation("amSMTP_Command::Process(): %s\n", reply->GetBuffer());
  return reply;
}

void amSMTP_CommandParser_State_ReceiveData::MakeSMTPFileHeader(amReceiveSocketConnection& conn,
                                                                const amSMTP_ServerConfig& config) {
  amSMTP_CommandParserData& data = conn.GetParserData();
  ConnectionGuard& guard = conn.GetGuard();
  SMTPFileHeaderFields fields;
  // Gathers the envelope, peer, TLS and date fields for BuildSMTPFileHeader. The message id is
  // also kept as m_strMessageGUID.
  fields.sender = std::string(data.senderAddress.View());
  fields.connectIP = Narrow(guard.getPeerIP());
  fields.recipients = std::string(data.recipientList.View());
  fields.messageId = FormatMessageId(data.messageGUID);
  m_strMessageGUID = StringUtil::NarrowToWide(fields.messageId);
  Tracer::TraceLocation("amSMTP_CommandParser_State_ReceiveData::MakeSMTPFileHeader - using guid %s",
                        fields.messageId.c_str());
  const std::string trueSource = Narrow(guard.getTrueSourceIP());
  switch (guard.getConnectionClassification()) {
    case ConnectionGuard::TRUSTED_PEER: fields.trueSource = "0.0.0.0"; break;
    case ConnectionGuard::TRUE_SOURCE_RELAY: fields.trueSource = trueSource.empty() ? "0.0.0.0" : trueSource; break;
    default: fields.trueSource = trueSource.empty() ? fields.connectIP : trueSource; break;
  }
  for (const CBufferEx<char>& line : data.extraEnvelopeLines) fields.extraLines.emplace_back(line.View());
  fields.peerName = Narrow(guard.getPeerName());
  fields.peerIP = fields.connectIP;
  fields.serverName = std::string(config.serverName.View());
  amSSLCipherInfo cipher{};
  if (conn.IsTLSActive() && conn.GetCipherInfo(cipher)) {
    fields.tlsText = FormatTLSText(cipher.m_nProtocolVersion, cipher.m_szCipherName, cipher.m_nStrengthBits,
                                   cipher.m_nVerifyResult);
  }
  fields.eightBitMime = (data.helloFlags & amSMTP_CommandParserData::kHello8BitMime) != 0;
  // The snapshot carries it; a snapshot made without the control thread (tests) reads the registry.
  if (fields.eightBitMime) fields.registryText = config.registryText.empty() ? RegistryText() : config.registryText;
  fields.date = FormatHeaderDate(std::time(nullptr));

  const std::string header = BuildSMTPFileHeader(fields);
  Tracer::TraceLocation("amSMTP_CommandParser_State_ReceiveData::MakeSMTPFileHeader - header is now %s",
                        header.c_str());
  LogResourceMessage(GetReceiveMessageModule(), LogCategory::kCommand, LogSeverity::kDetail, MSG_RECIPIENT_STRING_SIZE,
                     data.connectionId, static_cast<int>(data.recipientList.GetLength()));
  // The header goes in front of the pending body octets, so it is the first thing written. Its
  // length is kept so that LogReceivedMessage can leave it out of the size.
  m_PendingBlock.insert(0, header);
  m_nHeaderLength = static_cast<uint32_t>(header.size());
  m_bHeaderWritten = true;
}

// Body octets are never commands in this state, so no reply is given.
std::unique_ptr<amSMTP_Response> amSMTP_CommandParser_State_ReceiveData::ProcessCommand(amReceiveSocketConnection&,
                                                                                       amSMTP_Command&) {
  return nullptr;
}
