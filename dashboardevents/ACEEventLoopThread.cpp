// The proactor loop thread.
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
