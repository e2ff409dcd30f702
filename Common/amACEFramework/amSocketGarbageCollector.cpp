// The collector of released accept handlers.
#include "Common/amACEFramework/amSocketGarbageCollector.h"

#include "Common/amACEFramework/amSocketAcceptHandlerBase.h"
#include "family/propstore/amMuxEvent.h"
#include "family/propstore/amPrivateEvent.h"
#include "family/qelplatform/Tracer.h"

amSocketGarbageCollector& amSocketGarbageCollector::Instance() {
  // A function-local static: it is built on first use, and its destructor stops the thread at
  // process exit.
  static amSocketGarbageCollector collector;
  return collector;
}

amSocketGarbageCollector::amSocketGarbageCollector()
    : m_StopEvent(new amEvent(GetStopHandle())), m_WorkEvent(new amPrivateEvent(TRUE, FALSE)) {
  if (!Start()) Tracer::TraceError("ERROR: the socket garbage collector thread could not start");
}

amSocketGarbageCollector::~amSocketGarbageCollector() { Stop(); }

void amSocketGarbageCollector::Add(amSocketAcceptHandlerBase* handler) {
  std::lock_guard<std::mutex> guard(m_Mutex);
  m_Handlers.push_back(handler);
  // The work event is posted so the new handler is asked soon instead of after the idle wait.
  m_WorkEvent->PostEvent();
}

void amSocketGarbageCollector::Wake() { m_WorkEvent->PostEvent(); }

size_t amSocketGarbageCollector::GetCount() const {
  std::lock_guard<std::mutex> guard(m_Mutex);
  return m_Handlers.size();
}

DWORD amSocketGarbageCollector::Run() {
  amMuxEvent events;
  const int stop = events.AddEvent(m_StopEvent);
  const int work = events.AddEvent(m_WorkEvent);
  for (;;) {
    const int fired = events.Wait(kIdleWaitMs);
    if (fired == stop) return 0;
    if (fired == work) {
      // The event is reset before Collect, so a post made during the pass triggers another pass.
      m_WorkEvent->ResetEvent();
      Collect();
    } else if (fired == amMuxEvent::kTimeout) {
      // A handler that said no is asked again even when nothing else happens.
      if (GetCount() > 0) Collect();
    } else {
      Tracer::TraceError("ERROR: the socket garbage collector cannot wait for its events");
      // After a failed wait it backs off for one second, or leaves if the stop event comes
      // meanwhile.
      if (WaitForStop(1000)) return 0;
    }
  }
}

// Only this thread removes entries, so an iterator stays valid while the mutex is let go.
void amSocketGarbageCollector::Collect() {
  std::unique_lock<std::mutex> lock(m_Mutex);
  for (auto entry = m_Handlers.begin(); entry != m_Handlers.end();) {
    amSocketAcceptHandlerBase* handler = *entry;
    lock.unlock();
    // CanDelete may delete the handler, so the pointer is not used again and the entry is erased
    // only when it returns true.
    const bool deleted = handler->CanDelete();
    lock.lock();
    entry = deleted ? m_Handlers.erase(entry) : std::next(entry);
  }
}
