// The reload thread of the service base; see CServiceReloadThread.h.
#include "family/qel_system/CServiceReloadThread.h"

#include <utility>

// Runs m_reload on a thread of its own so that a slow reload never holds up the caller of Request.
CServiceReloadThread::CServiceReloadThread(std::function<void()> reload)
    : m_reload(std::move(reload)), m_thread(&CServiceReloadThread::Loop, this) {}

CServiceReloadThread::~CServiceReloadThread() {
  {
    std::lock_guard<std::mutex> hold(m_lock);
    // Set under the lock so that Loop cannot miss it between checking its condition and starting
    // to wait.
    m_bQuit = true;
  }
  m_wake.notify_all();
  m_thread.join();
}

void CServiceReloadThread::Request() {
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_bPending = true;
  }
  m_wake.notify_all();
}

void CServiceReloadThread::Loop() {
  for (;;) {
    {
      std::unique_lock<std::mutex> hold(m_lock);
      m_wake.wait(hold, [this] { return m_bPending || m_bQuit; });
      // Quit is checked before pending, so a request still waiting at destruction is dropped.
      if (m_bQuit) return;
      m_bPending = false;
    }
    // Runs outside the lock: a Request made meanwhile only sets the flag, so many calls fold into
    // one more run.
    m_reload();
  }
}
