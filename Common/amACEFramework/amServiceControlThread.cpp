// The service's control thread and its worker pool.
#include "Common/amACEFramework/amServiceControlThread.h"

#include <cerrno>
#include <new>

#include "Common/amACEFramework/amProactor.h"
#include "Common/amACEFramework/amServiceWorkerThreadPool.h"
#include "family/propstore/amPrivateEvent.h"
#include "family/qelplatform/Tracer.h"

// The three events are made once here and reused by every run; RegisterEvents puts them into the
// wait set again at each Start.
amServiceControlThread::amServiceControlThread()
    : m_bPaused(false),
      m_bRunning(false),
      m_bEventsRegistered(true),
      m_bLoopEnded(false),
      m_PauseEvent(new amPrivateEvent(FALSE, FALSE)),
      m_ResumeEvent(new amPrivateEvent(FALSE, FALSE)),
      m_StopEvent(new amPrivateEvent(FALSE, FALSE)) {}

amServiceControlThread::~amServiceControlThread() {
  // Message id 0 goes to LogPoolStopped; the control thread, the workers and the proactor are all
  // shut down before the members they use are destroyed.
  if (m_bRunning) Stop(0);
}

bool amServiceControlThread::RegisterEvents() {
  m_Events.RemoveAll();
  // The chain stops at the first AddEvent that returns a negative index, so m_bEventsRegistered is
  // false and Start fails without starting any thread.
  m_bEventsRegistered = m_Events.AddEvent(m_StopEvent) >= 0;
  m_bEventsRegistered = m_bEventsRegistered && m_Events.AddEvent(m_PauseEvent) >= 0;
  m_bEventsRegistered = m_bEventsRegistered && m_Events.AddEvent(m_ResumeEvent) >= 0;
  return m_bEventsRegistered;
}

bool amServiceControlThread::Start(int32_t threadCount) {
  std::lock_guard<std::mutex> guard(m_StateMutex);
  if (m_bRunning) return false;
  if (!RegisterEvents()) return false;
  // A stop left over from an earlier run must not end the new loop at once.
  m_StopEvent->ResetEvent();
  m_bLoopEnded = false;
  // Starts the control thread, which runs Run; if it fails nothing else has been started.
  if (!amBaseThread::Start(1)) return false;
  // The nothrow form gives null instead of an exception when memory runs out; that case is
  // reported through errno as ENOMEM.
  m_pWorkerPool.reset(new (std::nothrow) amServiceWorkerThreadPool(threadCount, amProactor::instance()));
  if (!m_pWorkerPool) {
    errno = ENOMEM;
  } else if (m_pWorkerPool->IsActive()) {
    m_bRunning = true;
    m_bPaused = false;
    return true;
  }
  // The pool is not usable: end the control thread again, or it would wait for ever and make every later
  // Start fail.
  m_pWorkerPool.reset();
  m_StopEvent->PostEvent();
  // The control thread has seen the stop event and is joined; emptying the wait set lets the next
  // RegisterEvents start from nothing.
  amBaseThread::Wait();
  m_Events.RemoveAll();
  return false;
}

int amServiceControlThread::Run() {
  while (!m_bLoopEnded) {
    const int fired = m_Events.Wait(INFINITE);
    // A failed wait leaves the loop without any stop event, so the control thread ends while
    // m_bRunning keeps the value Start gave it.
    if (fired < 0) {
      Tracer::TraceError("ERROR: waiting for the service events failed !");
      break;
    }
    handle_signal(m_Events.GetEvent(fired)->GetHandle());
  }
  return 0;
}

int amServiceControlThread::handle_signal(HANDLE hSignalled) {
  // A null handle is ignored and counts as handled.
  if (hSignalled == nullptr) return 0;
  if (hSignalled == m_StopEvent->GetHandle()) {
    Tracer::TraceLocation("@@ Stop event !");
    m_bLoopEnded = true;
  } else if (hSignalled == m_PauseEvent->GetHandle()) {
    Tracer::TraceLocation("@@ Pause event !");
  } else if (hSignalled == m_ResumeEvent->GetHandle()) {
    Tracer::TraceLocation("@@ Resume event !");
  } else {
    Tracer::TraceError("ERROR: unknown event !");
    return -1;
  }
  return 0;
}

bool amServiceControlThread::Stop(DWORD messageId) {
  std::lock_guard<std::mutex> guard(m_StateMutex);
  if (!m_bRunning) return false;
  m_StopEvent->PostEvent();
  // The order matters: first the control thread is joined, then the proactor loop is ended so the
  // workers return from run_event_loop, then the pool is joined. Only after that is the proactor
  // reset and closed, so the next Start gets a fresh one. If the join fails, false is returned and
  // m_bRunning stays true.
  if (!amBaseThread::Wait()) return false;
  amProactor* proactor = amProactor::instance();
  proactor->end_event_loop();
  if (m_pWorkerPool) {
    LogPoolStopped(messageId);
    m_pWorkerPool->wait();
    m_pWorkerPool.reset();
  }
  proactor->reset_event_loop();
  amProactor::close_singleton();
  m_Events.RemoveAll();
  m_bRunning = false;
  m_bPaused = false;
  return true;
}

void amServiceControlThread::LogPoolStopped(DWORD messageId) {
  Tracer::TraceLocation("Worker pool stopped, service log record 0x%08X", messageId);
}

bool amServiceControlThread::Pause() {
  std::lock_guard<std::mutex> guard(m_StateMutex);
  if (!m_bRunning || m_bPaused) return false;
  // Pausing only posts the event and flips the flag; the control thread just traces it.
  m_PauseEvent->PostEvent();
  m_bPaused = true;
  return true;
}

bool amServiceControlThread::Resume() {
  std::lock_guard<std::mutex> guard(m_StateMutex);
  if (!m_bRunning || !m_bPaused) return false;
  m_ResumeEvent->PostEvent();
  m_bPaused = false;
  return true;
}

bool amServiceControlThread::IsPaused() {
  std::lock_guard<std::mutex> guard(m_StateMutex);
  return m_bRunning && m_bPaused;
}

bool amServiceControlThread::IsRunning() { return m_bRunning; }
