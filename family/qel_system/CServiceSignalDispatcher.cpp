// Signal dispatch for the service base; see CServiceSignalDispatcher.h.
#include "family/qel_system/CServiceSignalDispatcher.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <system_error>
#include <unistd.h>

namespace {

// The write end of the signal pipe. A signal handler can reach nothing but globals, and signal actions
// are process-wide anyway; -1 while no dispatcher exists.
std::atomic<int> g_signalPipe{-1};

const int kSignals[4] = {SIGTERM, SIGINT, SIGHUP, SIGPIPE};

extern "C" void OnSignal(int signalNumber) {
  int savedErrno = errno;
  int fd = g_signalPipe.load(std::memory_order_relaxed);
  if (fd >= 0) {
    unsigned char byte = static_cast<unsigned char>(signalNumber);
    ssize_t ignored = ::write(fd, &byte, 1);  // a full pipe already holds enough pending signals
    (void)ignored;
  }
  errno = savedErrno;
}

[[noreturn]] void ThrowErrno(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

}  // namespace

CServiceSignalDispatcher::CServiceSignalDispatcher(Handler handler)
    : m_handler(std::move(handler)), m_pipe{-1, -1}, m_quit(-1), m_old{}, m_installed{} {
  if (::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0) ThrowErrno("pipe2");
  int expected = -1;
  if (!g_signalPipe.compare_exchange_strong(expected, m_pipe[1])) {
    ::close(m_pipe[0]);
    ::close(m_pipe[1]);
    throw std::logic_error("a signal dispatcher is already installed");
  }
  try {
    m_quit = ::eventfd(0, EFD_CLOEXEC);
    if (m_quit < 0) ThrowErrno("eventfd");
    m_thread = std::thread(&CServiceSignalDispatcher::Loop, this);
    for (int i = 0; i < 4; ++i) {
      struct sigaction action {};
      action.sa_handler = kSignals[i] == SIGPIPE ? SIG_IGN : OnSignal;
      sigemptyset(&action.sa_mask);
      action.sa_flags = SA_RESTART;
      if (::sigaction(kSignals[i], &action, &m_old[i]) != 0) ThrowErrno("sigaction");
      m_installed[i] = true;
    }
  } catch (...) {
    // Undo what was done and pass the failure on; the destructor does not run for a failed constructor.
    RestoreActions();
    if (m_thread.joinable()) {
      uint64_t one = 1;
      ssize_t ignored = ::write(m_quit, &one, sizeof one);
      (void)ignored;
      m_thread.join();
    }
    g_signalPipe.store(-1);
    if (m_quit >= 0) ::close(m_quit);
    ::close(m_pipe[0]);
    ::close(m_pipe[1]);
    throw;
  }
}

CServiceSignalDispatcher::~CServiceSignalDispatcher() {
  RestoreActions();
  g_signalPipe.store(-1);
  uint64_t one = 1;
  ssize_t ignored = ::write(m_quit, &one, sizeof one);
  (void)ignored;
  m_thread.join();
  ::close(m_quit);
  ::close(m_pipe[0]);
  ::close(m_pipe[1]);
}

void CServiceSignalDispatcher::RestoreActions() {
  for (int i = 0; i < 4; ++i) {
    if (m_installed[i]) ::sigaction(kSignals[i], &m_old[i], nullptr);
    m_installed[i] = false;
  }
}

void CServiceSignalDispatcher::Loop() {
  for (;;) {
    pollfd fds[2] = {{m_pipe[0], POLLIN, 0}, {m_quit, POLLIN, 0}};
    int ready = ::poll(fds, 2, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    unsigned char signals[64];
    ssize_t n = ::read(m_pipe[0], signals, sizeof signals);
    for (ssize_t i = 0; i < n; ++i) m_handler(signals[i]);
  }
}
