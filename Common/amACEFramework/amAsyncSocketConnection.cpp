// One accepted connection: stream, message file, timers, ids and statistics.
#include "Common/amACEFramework/amAsyncSocketConnection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <limits>
#include <mutex>
#include <shared_mutex>

#include "Common/amACEFramework/amACEFileManager.h"
#include "Common/amACEFramework/amProactor.h"
#include "Common/amACEFramework/amSocketAcceptHandlerBase.h"
#include "family/qelplatform/Tracer.h"

namespace {

// The class-wide id pool and statistics, under one reader/writer lock.
struct ConnectionRegistry {
  // Taken shared for reads of the statistics and the pool size, and exclusive for every change to
  // the ids or the counts.
  std::shared_mutex lock;
  std::deque<int32_t> freeIds;
  double current = 0;
  double total = 0;
  double denied = 0;
  double accepted = 0;
};

ConnectionRegistry& Registry() {
  static ConnectionRegistry* registry = new ConnectionRegistry();  // connections may outlive static destruction
  return *registry;
}

// The connection id and the timer's mark are OR-ed into the act pointer given to the proxy's
// timer, so an expiry can be traced back to its connection and its kind.
const void* TimerAct(int32_t connectionId, uint32_t mark) {
  return reinterpret_cast<const void*>(static_cast<uintptr_t>(static_cast<uint32_t>(connectionId) | mark));
}

}  // namespace

amAsyncSocketConnection::amAsyncSocketConnection()
    : m_hSocket(-1),
      m_nConnectionId(-1),
      m_bIdAllocated(false),
      m_bTLSRequested(false),
      m_bTLSServerMode(false),
      m_nIdleTimerID(INVALID_TIMER_ID),
      m_nAsyncTimerID(INVALID_TIMER_ID),
      m_bTransmitOpen(false),
      m_bLastWrite(false),
      m_hMessageFile(-1),
      m_pAcceptHandler(nullptr) {}

amAsyncSocketConnection::~amAsyncSocketConnection() {
  CloseSocket();
  // The id goes to the back of the free pool, so it is handed out again only after every id in
  // front of it.
  if (m_bIdAllocated) {
    ConnectionRegistry& registry = Registry();
    std::unique_lock<std::shared_mutex> guard(registry.lock);
    registry.freeIds.push_back(m_nConnectionId);
    registry.current -= 1;
    m_bIdAllocated = false;
  }
  m_nConnectionId = -1;
}

int32_t amAsyncSocketConnection::GetTimeout() { return 300; }
void amAsyncSocketConnection::OnFileReadError() {}
void amAsyncSocketConnection::OnFileWriteError() {}
void amAsyncSocketConnection::OnInactivityTimeout() {}
void amAsyncSocketConnection::OnDelayTimer() {}
void amAsyncSocketConnection::OnPostedCompletion(uint32_t) {}

// An empty function, with nothing counted, when there is no accept handler. Otherwise one pending
// operation is counted now. The returned callable holds the proxy, so the handler can still be
// reached when the value is posted to its loop later.
std::function<void(uint32_t)> amAsyncSocketConnection::PreparePostedCompletion() {
  if (m_pAcceptHandler == nullptr) return {};
  AddPending();
  std::shared_ptr<amHandlerProxy> proxy = m_pAcceptHandler->proxy();
  // The loop is looked up once here, so the posted value is delivered on the loop that serves this
  // handler.
  const int32_t loop = amProactor::instance()->loop_of(*proxy);
  return [proxy, loop](uint32_t value) {
    amProactor::instance()->post_completion(loop, [proxy, value] {
      proxy->Deliver([value](amHandler& handler) { handler.handle_posted(value); });
    });
  };
}

bool amAsyncSocketConnection::IsAloneOnLoop() const {
  return m_pAcceptHandler != nullptr && m_pAcceptHandler->IsAloneOnLoop();
}

void amAsyncSocketConnection::AllocateConnectionId() {
  if (m_bIdAllocated) return;
  ConnectionRegistry& registry = Registry();
  std::unique_lock<std::shared_mutex> guard(registry.lock);
  // The pool is filled lazily with 0 to kConnectionIdPoolSize-1 when empty; the first connection
  // ever gets 0, the next 1.
  if (registry.freeIds.empty()) {
    for (int32_t id = 0; id < kConnectionIdPoolSize; ++id) registry.freeIds.push_back(id);
  }
  m_nConnectionId = registry.freeIds.front();
  registry.freeIds.pop_front();
  registry.current += 1;
  registry.total += 1;
  m_bIdAllocated = true;
}

void amAsyncSocketConnection::SetAddresses(const amInetAddr& remote, const amInetAddr& local) {
  m_RemoteAddress = remote;
  m_LocalAddress = local;
}

void amAsyncSocketConnection::AddPending() {
  if (m_pAcceptHandler != nullptr) m_pAcceptHandler->AddPendingOperation();
}

void amAsyncSocketConnection::RemovePending() {
  if (m_pAcceptHandler != nullptr) m_pAcceptHandler->RemovePendingOperation();
}

void amAsyncSocketConnection::ReleaseHandler() {
  // The member is cleared before Release, so anything Release triggers on this connection sees no
  // handler.
  amSocketAcceptHandlerBase* handler = m_pAcceptHandler;
  m_pAcceptHandler = nullptr;
  if (handler != nullptr) handler->Release();
}

void amAsyncSocketConnection::RequestTLS(bool serverMode) {
  m_bTLSRequested = true;
  m_bTLSServerMode = serverMode;
}

bool amAsyncSocketConnection::StartTLS(bool serverMode) { return m_Stream.StartTLS(m_nConnectionId, serverMode); }

bool amAsyncSocketConnection::OpenStream() {
  if (m_pAcceptHandler == nullptr) return false;
  if (!m_Stream.Open(*m_pAcceptHandler, m_hSocket, m_pAcceptHandler->socket_traits())) return false;
  // A TLS start asked for by RequestTLS before the open begins right after it, with the id of this
  // connection.
  if (m_bTLSRequested) return m_Stream.StartTLS(m_nConnectionId, m_bTLSServerMode);
  return true;
}

bool amAsyncSocketConnection::Read(char* buffer, uint32_t size) {
  // Counted before it starts, so that its completion can never come first.
  AddPending();
  if (m_Stream.Read(buffer, size)) return true;
  // The failure path uncounts first, then notifies the session, then closes the socket. The
  // handler is released last because OnDisconnect and CloseSocket still reach it for pending
  // counts.
  RemovePending();
  OnDisconnect();
  CloseSocket();
  ReleaseHandler();
  return false;
}

bool amAsyncSocketConnection::Write(const char* buffer, uint32_t length) {
  AddPending();
  // m_bLastWrite applies to one write only and is cleared before the write starts, whatever its
  // outcome.
  const bool last = m_bLastWrite;
  m_bLastWrite = false;
  if (last ? m_Stream.WriteLast(buffer, length) : m_Stream.Write(buffer, length)) return true;
  RemovePending();
  OnDisconnect();
  CloseSocket();
  ReleaseHandler();
  return false;
}

void amAsyncSocketConnection::RestartTimeoutTimer() {
  // Sessions restart the timer on every exchange: a pending timer only gets a later expiry (it stays counted
  // once); one that has already expired is replaced.
  if (m_nIdleTimerID != INVALID_TIMER_ID &&
      amProactor::instance()->reset_timer(m_nIdleTimerID, amTimeValue(GetTimeout())) == 0) {
    return;
  }
  // Reached when there was no timer or the reset failed. The old id is cancelled (uncounted only
  // if really stopped) before a new one is counted and scheduled.
  CancelTimeoutTimer();
  if (m_pAcceptHandler == nullptr) return;
  AddPending();
  m_nIdleTimerID = amProactor::instance()->schedule_timer(
      *m_pAcceptHandler, TimerAct(m_nConnectionId, kInactivityTimerMark), amTimeValue(GetTimeout()));
  // A schedule that failed undoes its pending count, so the handler's count does not wait for an
  // expiry that will never come.
  if (m_nIdleTimerID == INVALID_TIMER_ID) {
    RemovePending();
    Tracer::Assert("m_nIdleTimerID != INVALID_TIMER_ID", __FILE__, __LINE__);
  }
}

// Only a cancel that really stopped the timer uncounts it; an expiry already under way is uncounted when
// it is delivered.
void amAsyncSocketConnection::CancelTimeoutTimer() {
  if (m_nIdleTimerID == INVALID_TIMER_ID) return;
  if (amProactor::instance()->cancel_timer(m_nIdleTimerID, nullptr, 1) == 1) RemovePending();
  m_nIdleTimerID = INVALID_TIMER_ID;
}

void amAsyncSocketConnection::StartDelayTimer(uint32_t milliseconds) {
  CancelDelayTimer();
  if (m_pAcceptHandler == nullptr) return;
  AddPending();
  m_nAsyncTimerID = amProactor::instance()->schedule_timer(
      *m_pAcceptHandler, TimerAct(m_nConnectionId, kDelayTimerMark), amTimeValue(milliseconds / 1000));
  if (m_nAsyncTimerID == INVALID_TIMER_ID) {
    RemovePending();
    Tracer::Assert("m_nAsyncTimerID != INVALID_TIMER_ID", __FILE__, __LINE__);
  }
}

void amAsyncSocketConnection::CancelDelayTimer() {
  if (m_nAsyncTimerID == INVALID_TIMER_ID) return;
  if (amProactor::instance()->cancel_timer(m_nAsyncTimerID, nullptr, 1) == 1) RemovePending();
  m_nAsyncTimerID = INVALID_TIMER_ID;
}

// Returns 1 for the inactivity timer and 2 for the delay timer. Stale or unknown ids give 0. The
// matched id is forgotten, so a later cancel does not try to stop a timer already delivered.
int amAsyncSocketConnection::OnTimerExpired(int32_t timerId) {
  if (timerId == INVALID_TIMER_ID) return 0;
  if (timerId == m_nIdleTimerID) {
    m_nIdleTimerID = INVALID_TIMER_ID;
    return 1;
  }
  if (timerId == m_nAsyncTimerID) {
    m_nAsyncTimerID = INVALID_TIMER_ID;
    return 2;
  }
  return 0;
}

void amAsyncSocketConnection::CloseSocket() {
  // Timers go first, so no expiry is scheduled for a connection whose stream and file are already
  // closed.
  CancelTimeoutTimer();
  CancelDelayTimer();
  // The stream owns the socket once it is open; otherwise it is still ours to close.
  const bool streamOwnsSocket = m_Stream.IsOpen();
  m_Stream.Close();
  // The message file is closed through the manager together with the socket.
  if (IsFileOpen()) CloseFile();
  if (!streamOwnsSocket && m_hSocket != -1) ::close(m_hSocket);
  m_hSocket = -1;
  m_bTransmitOpen = false;
}

void amAsyncSocketConnection::Close() {
  CloseSocket();
  ReleaseHandler();
}

// Only the socket goes. Timers, the message file and the handler are left for a later CloseSocket
// or Close.
void amAsyncSocketConnection::CloseSocketOnly() {
  if (m_Stream.IsOpen()) {
    m_Stream.Abort();
  } else if (m_hSocket != -1) {
    ::close(m_hSocket);
  }
  m_hSocket = -1;
}

bool amAsyncSocketConnection::OpenFile(LPCWSTR lpszPath) {
  // A second open, or one without a handler, is refused. O_TRUNC starts an existing message file
  // empty.
  if (IsFileOpen() || m_pAcceptHandler == nullptr) return false;
  const int handle =
      amACEFileManager::Instance().OpenFile(lpszPath, O_RDWR | O_CREAT | O_TRUNC | amACEFileManager::kOverlappedFlag);
  if (handle == -1) return false;
  m_hMessageFile = handle;
  // If either async operation fails to open, CloseFile gives the handle back to the manager and
  // resets both.
  if (m_FileRead.open(*m_pAcceptHandler, handle) != 0 || m_FileWrite.open(*m_pAcceptHandler, handle) != 0) {
    CloseFile();
    return false;
  }
  return true;
}

void amAsyncSocketConnection::CloseFile() {
  if (m_hMessageFile != -1) {
    // A file already closed by CloseAll is unknown to the manager; it is not ours to close twice.
    int handle = m_hMessageFile;
    amACEFileManager::Instance().CloseFile(handle);
    m_hMessageFile = -1;
  }
  // Both operations are reset even when no file was open, so they never refer to a closed handle.
  m_FileRead.Reset();
  m_FileWrite.Reset();
}

int amAsyncSocketConnection::DetachFile() {
  int handle = m_hMessageFile;
  // The manager forgets the handle, and the caller owns the returned descriptor. It is -1 when the
  // connection had no file or the manager did not know it.
  const int file = handle == -1 ? -1 : amACEFileManager::Instance().DetachFile(handle);
  m_hMessageFile = -1;
  m_FileRead.Reset();
  m_FileWrite.Reset();
  return file;
}

bool amAsyncSocketConnection::OpenFileOperations(int handle, bool read, bool write) {
  if (handle == -1 || m_pAcceptHandler == nullptr) {
    Tracer::Assert("0", __FILE__, __LINE__);
    return false;
  }
  if (read) {
    if (m_FileRead.open(*m_pAcceptHandler, handle) != 0) return false;
    if (!write) return true;
  }
  // Asking for neither reading nor writing is traced as misuse.
  if (!read && !write) {
    Tracer::Assert("0", __FILE__, __LINE__);
    return false;
  }
  return m_FileWrite.open(*m_pAcceptHandler, m_hMessageFile) == 0;
}

bool amAsyncSocketConnection::IsFileOpen() { return m_hMessageFile != -1; }

bool amAsyncSocketConnection::OpenTransmitFile() {
  // Only records whether the stream is open; TransmitFile refuses until this succeeds, and
  // CloseSocket clears it.
  m_bTransmitOpen = m_Stream.IsOpen();
  return m_bTransmitOpen;
}

bool amAsyncSocketConnection::TransmitFile(int file, uint32_t bytes, uint32_t offset) {
  if (!m_bTransmitOpen) return false;
  AddPending();
  if (m_Stream.TransmitFile(file, bytes, offset)) return true;
  RemovePending();
  return false;
}

int64_t amAsyncSocketConnection::GetFileSize() {
  if (!IsFileOpen()) {
    errno = EBADF;
    return -1;
  }
  struct stat status {};
  // The size comes from fstat on the open descriptor; a failing fstat returns -1 with its errno.
  if (fstat(m_hMessageFile, &status) != 0) return -1;
  return static_cast<int64_t>(status.st_size);
}

bool amAsyncSocketConnection::GetFileIdentity(uint64_t& device, uint64_t& inode) {
  struct stat status {};
  // The device and inode identify the file itself, independent of its path. Both outputs are left
  // untouched on failure.
  if (!IsFileOpen() || fstat(m_hMessageFile, &status) != 0) return false;
  device = static_cast<uint64_t>(status.st_dev);
  inode = static_cast<uint64_t>(status.st_ino);
  return true;
}

int amAsyncSocketConnection::TruncateFile() {
  if (!IsFileOpen()) {
    errno = EBADF;
    return -1;
  }
  // Rewound and cut to zero length. A seek or truncate failure returns -1 with errno from that
  // call.
  if (lseek(m_hMessageFile, 0, SEEK_SET) < 0 || ftruncate(m_hMessageFile, 0) != 0) return -1;
  return 0;
}

bool amAsyncSocketConnection::ReadFile(char* buffer, uint32_t size, uint64_t offset) {
  AddPending();
  // A return of 0 means the read was started. Its completion arrives later, and only a failure to
  // start uncounts here.
  if (m_FileRead.read(amMessageBlock(buffer, size), size, offset) == 0) return true;
  RemovePending();
  return false;
}

bool amAsyncSocketConnection::WriteFile(const char* buffer, uint32_t length, uint64_t offset) {
  // The block only carries the positions; the file write reads from it.
  amMessageBlock block(const_cast<char*>(buffer), length);
  block.wr_ptr(length);
  AddPending();
  if (m_FileWrite.write(block, length, offset) == 0) return true;
  RemovePending();
  return false;
}

void amAsyncSocketConnection::GetStatistics(double& current, double& total, double& denied, double& accepted) {
  ConnectionRegistry& registry = Registry();
  // All four values are read under one shared lock, so they form a single consistent snapshot.
  std::shared_lock<std::shared_mutex> guard(registry.lock);
  current = registry.current;
  total = registry.total;
  denied = registry.denied;
  accepted = registry.accepted;
}

double amAsyncSocketConnection::GetCurrentConnections() {
  ConnectionRegistry& registry = Registry();
  std::shared_lock<std::shared_mutex> guard(registry.lock);
  return registry.current;
}

void amAsyncSocketConnection::CountDeniedConnection() {
  ConnectionRegistry& registry = Registry();
  std::unique_lock<std::shared_mutex> guard(registry.lock);
  registry.denied += 1;
}

void amAsyncSocketConnection::CountAcceptedConnection() {
  ConnectionRegistry& registry = Registry();
  std::unique_lock<std::shared_mutex> guard(registry.lock);
  registry.accepted += 1;
}

void amAsyncSocketConnection::ResetStatistics() {
  ConnectionRegistry& registry = Registry();
  std::unique_lock<std::shared_mutex> guard(registry.lock);
  // Total restarts from the connections still open. With 3 open and a total of 50, total becomes 3
  // and denied 0, while accepted and current are not touched.
  registry.total = registry.current;
  registry.denied = 0;
}

size_t amAsyncSocketConnection::GetFreeIdCount() {
  ConnectionRegistry& registry = Registry();
  std::shared_lock<std::shared_mutex> guard(registry.lock);
  // An empty pool here does not mean no id is available: the next allocation refills it.
  return registry.freeIds.size();
}
