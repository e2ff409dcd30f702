// Turns SIGTERM, SIGINT and SIGHUP into calls on a thread of ours. The signal handler only writes the signal
// number into a pipe; a small thread reads the pipe and calls the handler given at construction, so the
// handler may take locks, allocate and join threads. SIGPIPE is ignored meanwhile: a service must not die
// because the reader of its stderr went away.
#pragma once

#include <csignal>
#include <functional>
#include <thread>

class CServiceSignalDispatcher {
 public:
  using Handler = std::function<void(int signalNumber)>;

  // Installs the signal actions and starts the thread. Signal actions are process-wide, so only one
  // dispatcher may exist at a time: a second one throws std::logic_error; failing system calls throw
  // std::system_error.
  explicit CServiceSignalDispatcher(Handler handler);
  // Puts the previous signal actions back, then ends and joins the thread (waiting for a handler call
  // that is under way).
  ~CServiceSignalDispatcher();
  CServiceSignalDispatcher(const CServiceSignalDispatcher&) = delete;
  CServiceSignalDispatcher& operator=(const CServiceSignalDispatcher&) = delete;

 private:
  void Loop();
  void RestoreActions();

  Handler m_handler;
  int m_pipe[2];
  int m_quit;  // eventfd that ends the thread
  struct sigaction m_old[4];
  bool m_installed[4];
  std::thread m_thread;
};
