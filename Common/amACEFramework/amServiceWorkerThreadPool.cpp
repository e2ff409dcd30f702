// The worker pool that runs the proactor's loops.
#include "Common/amACEFramework/amServiceWorkerThreadPool.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <system_error>

#include "Common/amACEFramework/amProactor.h"
#include "family/qelplatform/Tracer.h"

namespace {

// Read by the statistics request; process-wide because every pool's workers serve the one proactor.
std::atomic<int32_t> g_nWorkerThreads{0};

int ThreadId() { return static_cast<int>(syscall(SYS_gettid)); }

}  // namespace

amServiceWorkerThreadPool::amServiceWorkerThreadPool(int32_t threadCount, amProactor* proactor)
    : m_nActivationResult(-1), m_nThreadCount(threadCount), m_pProactor(proactor) {
  // With a count below 1, m_nActivationResult stays -1 and IsActive is false; no loop is opened
  // and no thread is started.
  if (threadCount < 1) return;
  if (proactor != nullptr) proactor->open_loops(threadCount);
  try {
    for (int32_t i = 0; i < threadCount; ++i) {
      // Worker i runs loop i % kMaxLoops, so with more workers than loops the loops are shared:
      // worker kMaxLoops runs loop 0 again.
      m_Threads.emplace_back([this, i] { svc(i % amProactor::kMaxLoops); });
    }
    m_nActivationResult = 0;
  } catch (const std::system_error& error) {
    Tracer::TraceError("ERROR: worker thread could not be started: %s", error.what());
  }
}

amServiceWorkerThreadPool::~amServiceWorkerThreadPool() { wait(); }

int amServiceWorkerThreadPool::svc(int32_t loop) {
  if (m_pProactor == nullptr) return 0;
  // The count covers only the time a worker spends inside run_event_loop.
  ++g_nWorkerThreads;
  Tracer::TraceLocation("Worker thread %d started.\n", ThreadId());
  m_pProactor->run_event_loop(loop);
  Tracer::TraceLocation("Worker thread %d stopped.\n", ThreadId());
  --g_nWorkerThreads;
  close(0);
  return 0;
}

int amServiceWorkerThreadPool::close(uint32_t) { return 0; }

int amServiceWorkerThreadPool::wait() {
  for (std::thread& thread : m_Threads) {
    // The joinable check makes a second wait harmless, for example the destructor's wait after
    // Stop has already called wait.
    if (thread.joinable()) thread.join();
  }
  return 0;
}

// A pool is active only when it has a proactor and every thread started.
bool amServiceWorkerThreadPool::IsActive() const { return m_pProactor != nullptr && m_nActivationResult != -1; }

int32_t amServiceWorkerThreadPool::GetWorkerThreadCount() { return g_nWorkerThreads.load(); }
