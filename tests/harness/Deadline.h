// A bound on a step that, when faulty, never returns (a read that waits on a FIFO, a read of /dev/zero that
// only ends when memory does): past the bound the test program says which step hung and ends with a failure,
// instead of hanging the run. The step itself is never timed; a passing step ends the wait at once.
// Header-only so that test support headers can use it without linking the harness.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace harness {

class Deadline {
 public:
  Deadline(std::chrono::seconds limit, std::string step)
      : m_step(std::move(step)), m_watch([this, limit] { Watch(limit); }) {}
  ~Deadline() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_done = true;
    }
    m_changed.notify_one();
    m_watch.join();
  }
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;

 private:
  void Watch(std::chrono::seconds limit) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_changed.wait_for(lock, limit, [this] { return m_done; })) return;
    std::fprintf(stderr, "FAILED: %s did not return within %lld s\n", m_step.c_str(),
                 static_cast<long long>(limit.count()));
    std::fflush(stderr);
    std::_Exit(1);
  }

  std::string m_step;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_done = false;
  std::thread m_watch;  // last: started once the members it reads are made
};

}  // namespace harness
