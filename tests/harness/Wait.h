// Bounded waiting for a condition another thread or process brings about; tests never wait unbounded.
// Header-only so that test support headers can use it without linking the harness.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace harness {

// Polls `done` every `step` until it holds or `limit` has passed; whether it held (asked once more at the end,
// so a condition met during the last sleep still counts).
inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20),
                      std::chrono::milliseconds step = std::chrono::milliseconds(5)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(step);
  }
  return done();
}

}  // namespace harness
