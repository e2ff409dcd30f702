// A thread that runs the process's proactor event loop from construction until the loop is ended, for a
// process that has no worker pool of its own. Destroying it ends the loop and waits for the thread.
#pragma once

#include <thread>

class ACEEventLoopThread {
 public:
  ACEEventLoopThread();
  ~ACEEventLoopThread();
  ACEEventLoopThread(const ACEEventLoopThread&) = delete;
  ACEEventLoopThread& operator=(const ACEEventLoopThread&) = delete;

 private:
  std::thread m_thread;
};
