// Marks a completion running on the calling thread. Work that such a completion hands on to its own loop
// (the completion of a file write or socket send that finished at once, a result posted back to the same
// session) runs when the thread's outermost completion ends, before the loop goes back to its event wait,
// instead of being posted through the loop: a posted job makes the loop look for events first, a system
// call that finds none when a session only talks to itself. At most a few such jobs run per completion;
// the rest are posted as before, so one session cannot hold its loop.
#pragma once

#include <cstdint>
#include <functional>

class amCompletionScope {
 public:
  amCompletionScope() noexcept;
  // The outermost scope of the thread runs what was deferred within it.
  ~amCompletionScope();
  amCompletionScope(const amCompletionScope&) = delete;
  amCompletionScope& operator=(const amCompletionScope&) = delete;

  // Takes `work` to run when the calling thread's outermost scope ends, when the thread runs `loop` and is
  // inside a scope; false (work untouched) otherwise, and the caller posts it.
  static bool Defer(int32_t loop, std::function<void()>& work);
  // Jobs one outermost scope runs; more are posted to the loop.
  static constexpr int kMaxRunPerScope = 8;
};
