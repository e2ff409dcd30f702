// The proactor loop thread. There is no COM apartment to enter on this platform, so the thread only runs
// the loop.
#include "dashboardevents/ACEEventLoopThread.h"

#include "Common/amACEFramework/amProactor.h"

ACEEventLoopThread::ACEEventLoopThread() {
  m_thread = std::thread([] { amProactor::instance()->run_event_loop(); });
}

ACEEventLoopThread::~ACEEventLoopThread() {
  amProactor* proactor = amProactor::instance();
  proactor->end_event_loop();
  m_thread.join();
  // The loop can be run again by whoever runs it next.
  proactor->reset_event_loop();
}
