// The proactor loop thread. Completions on it may create COM objects, so it runs the loop inside COM.
#include "dashboardevents/ACEEventLoopThread.h"

#include "Common/amACEFramework/amProactor.h"
#include "platform/com/ComApi.h"

ACEEventLoopThread::ACEEventLoopThread() {
  m_thread = std::thread([] {
    const HRESULT entered = CoInitialize(nullptr);
    amProactor::instance()->run_event_loop();
    if (SUCCEEDED(entered)) CoUninitialize();
  });
}

ACEEventLoopThread::~ACEEventLoopThread() {
  amProactor* proactor = amProactor::instance();
  proactor->end_event_loop();
  m_thread.join();
  // The loop can be run again by whoever runs it next.
  proactor->reset_event_loop();
}
