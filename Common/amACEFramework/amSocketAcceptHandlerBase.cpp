// Completion routing, operation counting and deletion of accept handlers.
#include "Common/amACEFramework/amSocketAcceptHandlerBase.h"

#include <atomic>
#include <ctime>
#include <functional>

#include "Common/amACEFramework/amAsyncSocketConnection.h"
#include "Common/amACEFramework/amBaseThread.h"
#include "Common/amACEFramework/amCompletionScope.h"
#include "Common/amACEFramework/amProactor.h"
#include "Common/amACEFramework/amSocketGarbageCollector.h"

namespace {

std::atomic<long> g_nHandlers{0};  // live handlers, to see that every released one was deleted

// Puts the connection id and a timer mark bit together into the timer's act value; for example, id
// 5 with a mark m gives 5|m. handle_timer compares against this value to tell the delay timer from
// the inactivity timer and to ignore a timer that belongs to an earlier connection id.
uintptr_t ActValue(int32_t connectionId, uint32_t mark) {
  return static_cast<uintptr_t>(static_cast<uint32_t>(connectionId) | mark);
}

}  // namespace

amSocketAcceptHandlerBase::amSocketAcceptHandlerBase(amAsyncSocketConnection& connection)
    : m_Connection(connection),
      m_bClosing(false),
      m_bDeleted(false),
      m_bSocketAborted(false),
      m_bReleased(false),
      m_nPendingOperations(0),
      m_nFirstCollectTime(0),
      m_nCountedLoop(-1) {
  ++g_nHandlers;
}

amSocketAcceptHandlerBase::~amSocketAcceptHandlerBase() {
  LeaveLoop();
  --g_nHandlers;
}

void amSocketAcceptHandlerBase::LeaveLoop() {
  // Returns at once when not counted, so the destructor after a Release does not subtract a second
  // time.
  if (m_nCountedLoop < 0) return;
  amProactor::instance()->add_load(m_nCountedLoop, -1);
  m_nCountedLoop = -1;
}

bool amSocketAcceptHandlerBase::IsAloneOnLoop() const {
  const int32_t loop = m_nCountedLoop;
  // The loop's load includes this connection itself, so a load of 1 means it is alone.
  return loop >= 0 && amProactor::instance()->loop_load(loop) <= 1;
}

long amSocketAcceptHandlerBase::GetHandlerCount() { return g_nHandlers.load(); }

void amSocketAcceptHandlerBase::open(int socket, amMessageBlock&) {
  std::lock_guard<std::recursive_mutex> guard(Mutex());
  // The id is allocated before the socket is checked, so even a bad socket gets one.
  m_Connection.AllocateConnectionId();
  if (socket < 0) return;
  // The loop is counted only on the first open. After that m_nCountedLoop is 0 or more, so a
  // repeated open does not count it again.
  if (m_nCountedLoop < 0) {
    amProactor* proactor = amProactor::instance();
    m_nCountedLoop = proactor->loop_of(*proxy());
    if (!amProactor::adopt_load(m_nCountedLoop)) proactor->add_load(m_nCountedLoop, 1);
  }
  m_Connection.SetSocketHandle(socket);
  m_Connection.SetAcceptHandler(this);
  if (!m_Connection.OpenStream()) {
    Release();
    return;
  }
  // A refused connection is counted separately from a failed stream; both are released.
  if (!m_Connection.ValidateConnection()) {
    amAsyncSocketConnection::CountDeniedConnection();
    Release();
    return;
  }
  m_Connection.OnConnect();
}

void amSocketAcceptHandlerBase::addresses(const amInetAddr& remote, const amInetAddr& local) {
  std::lock_guard<std::recursive_mutex> guard(Mutex());
  m_Connection.SetAddresses(remote, local);
}

void amSocketAcceptHandlerBase::OnStreamCompletion(const amAsynchResult& result, bool read) {
  RemovePendingOperation();
  if (m_bClosing) return;
  result.message_block().release();
  // A failed completion or one with 0 bytes means the peer is gone; the session ends with
  // OnDisconnect and then Release.
  if (result.success() && result.bytes_transferred() > 0) {
    const uint32_t bytes = static_cast<uint32_t>(result.bytes_transferred());
    if (read) {
      m_Connection.OnReadComplete(bytes);
    } else {
      m_Connection.OnWriteComplete(bytes);
    }
    return;
  }
  m_Connection.OnDisconnect();
  Release();
}

// Completions arrive through the proxy, which holds the mutex already.
void amSocketAcceptHandlerBase::handle_read_stream(const amAsynchResult& result) { OnStreamCompletion(result, true); }

void amSocketAcceptHandlerBase::handle_write_stream(const amAsynchResult& result) {
  OnStreamCompletion(result, false);
}

// A transmitted file is a write to the session.
void amSocketAcceptHandlerBase::handle_transmit_file(const amAsynchResult& result) {
  OnStreamCompletion(result, false);
}

void amSocketAcceptHandlerBase::handle_read_file(const amAsynchResult& result) {
  RemovePendingOperation();
  if (m_bClosing) return;
  result.message_block().release();
  if (result.success() && result.bytes_transferred() > 0) {
    m_Connection.OnFileReadComplete(static_cast<uint32_t>(result.bytes_transferred()));
  } else {
    m_Connection.OnFileReadError();
  }
}

void amSocketAcceptHandlerBase::handle_write_file(const amAsynchResult& result) {
  RemovePendingOperation();
  if (m_bClosing) return;
  result.message_block().release();
  if (result.success() && result.bytes_transferred() > 0) {
    m_Connection.OnFileWriteComplete(static_cast<uint32_t>(result.bytes_transferred()));
  } else {
    m_Connection.OnFileWriteError();
  }
}

void amSocketAcceptHandlerBase::handle_timer(int32_t timerId, const amTimeValue&, const void* act) {
  RemovePendingOperation();
  // The expired timer is no longer pending, whatever happens next; a timer already replaced by a restart
  // only gets counted down.
  const int which = m_Connection.OnTimerExpired(timerId);
  if (m_bClosing) return;
  const uintptr_t value = reinterpret_cast<uintptr_t>(act);
  const int32_t id = m_Connection.GetConnectionId();
  // The expired timer must match both the id that OnTimerExpired reports (2 for delay, 1 for
  // inactivity) and the act value built for the current connection id.
  if (which == 2 && value == ActValue(id, amAsyncSocketConnection::kDelayTimerMark)) {
    m_Connection.OnDelayTimer();
  } else if (which == 1 && value == ActValue(id, amAsyncSocketConnection::kInactivityTimerMark)) {
    m_Connection.OnInactivityTimeout();
    m_Connection.CancelDelayTimer();
    // Only the socket is closed here. The operations still outstanding then complete with errors,
    // and those completions lead to OnDisconnect and Release.
    m_Connection.CloseSocketOnly();
  }
}

void amSocketAcceptHandlerBase::handle_wakeup() {}

void amSocketAcceptHandlerBase::handle_posted(uint32_t value) {
  RemovePendingOperation();
  if (m_bClosing) return;
  m_Connection.OnPostedCompletion(value);
}

void amSocketAcceptHandlerBase::Release() {
  {
    std::lock_guard<std::recursive_mutex> guard(Mutex());
    // m_bReleased under the mutex makes sure only the first Release goes on. It leaves the loop at
    // once, so the acceptor stops counting the connection.
    if (m_bReleased) return;
    m_bReleased = true;
    LeaveLoop();
  }
  // Released by its own completion (the usual end of a session): looked at again on this thread once that
  // completion is over, and deleted there when nothing is outstanding, without waking the collector.
  const int32_t loop = proxy()->Loop();
  if (loop >= 0 && loop == amProactor::current_loop()) {
    std::function<void()> deleteOrCollect = [this] { DeleteOrCollect(); };
    // When Defer refuses the deferred delete, or the release happens on another thread, the
    // collector takes the handler.
    if (amCompletionScope::Defer(loop, deleteOrCollect)) return;
  }
  amSocketGarbageCollector::Instance().Add(this);
}

void amSocketAcceptHandlerBase::DeleteOrCollect() {
  bool idle = false;
  {
    std::lock_guard<std::recursive_mutex> guard(Mutex());
    idle = m_nPendingOperations == 0;
    // Both flags are set only when nothing is outstanding. Otherwise they stay as they were, and
    // CanDelete later marks the handler closing.
    m_bClosing = m_bDeleted = idle;
  }
  if (idle) {
    delete this;
  } else {
    amSocketGarbageCollector::Instance().Add(this);
  }
}

void amSocketAcceptHandlerBase::AddPendingOperation() {
  std::lock_guard<std::recursive_mutex> guard(Mutex());
  ++m_nPendingOperations;
}

void amSocketAcceptHandlerBase::RemovePendingOperation() {
  std::lock_guard<std::recursive_mutex> guard(Mutex());
  // A closing handler waits for exactly this: let the collector look again at once.
  if (--m_nPendingOperations == 0 && m_bClosing) amSocketGarbageCollector::Instance().Wake();
}

void amSocketAcceptHandlerBase::RequestTLS() {
  std::lock_guard<std::recursive_mutex> guard(Mutex());
  m_Connection.RequestTLS(true);
}

int32_t amSocketAcceptHandlerBase::GetPendingOperations() {
  std::lock_guard<std::recursive_mutex> guard(Mutex());
  return m_nPendingOperations;
}

bool amSocketAcceptHandlerBase::IsClosing() {
  std::lock_guard<std::recursive_mutex> guard(Mutex());
  return m_bClosing;
}

bool amSocketAcceptHandlerBase::CanDelete() {
  bool idle = false;
  {
    // The whole first look runs under the mutex, the timer cancel included, so that it cannot cross a
    // completion that is being delivered.
    std::lock_guard<std::recursive_mutex> guard(Mutex());
    // The handler was already marked deleted by an earlier pass.
    if (m_bDeleted) return true;
    if (m_Connection.IsTimeoutTimerPending()) m_Connection.CancelTimeoutTimer();
    m_bClosing = true;
    idle = m_nPendingOperations == 0;
    if (m_nFirstCollectTime == 0) m_nFirstCollectTime = static_cast<int64_t>(time(nullptr));
    // On the first look with work outstanding, the socket is closed once and the collector comes
    // back later.
    if (!m_bSocketAborted && !idle) {
      // The aborted operations complete with errors and are counted down.
      m_bSocketAborted = true;
      m_Connection.CloseSocketOnly();
      return false;
    }
  }
  // The thread yields up to 10 times to give in-flight completions a chance to count down.
  for (int attempt = 0; attempt < 10 && !idle; ++attempt) {
    amBaseThread::Sleep(0u);
    std::lock_guard<std::recursive_mutex> guard(Mutex());
    idle = m_nPendingOperations == 0;
  }
  if (!idle) {
    std::lock_guard<std::recursive_mutex> guard(Mutex());
    const int64_t waited = static_cast<int64_t>(time(nullptr)) - m_nFirstCollectTime;
    // The handler is deleted anyway once 2 × timeout seconds have passed since the collector first
    // asked; for example, a timeout of 60 gives 120 seconds.
    if (waited < 2 * static_cast<int64_t>(m_Connection.GetTimeout())) return false;
  }
  {
    std::lock_guard<std::recursive_mutex> guard(Mutex());
    m_bDeleted = true;
  }
  delete this;
  return true;
}
