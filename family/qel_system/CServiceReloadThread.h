// Runs a service's configuration reloads on a thread of their own. A reload may wait long (for a configuration
// store that does not open); run on the signal thread it would keep SIGTERM from being handled meanwhile.
// Requests that come while one is under way are folded into one more reload after it.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class CServiceReloadThread {
 public:
  explicit CServiceReloadThread(std::function<void()> reload);
  // Waits for a reload under way; one only asked for is dropped.
  ~CServiceReloadThread();
  CServiceReloadThread(const CServiceReloadThread&) = delete;
  CServiceReloadThread& operator=(const CServiceReloadThread&) = delete;

  void Request();

 private:
  void Loop();

  std::function<void()> m_reload;
  std::mutex m_lock;
  std::condition_variable m_wake;
  bool m_bPending = false;
  bool m_bQuit = false;
  std::thread m_thread;
};
