// The go-between through which completions reach their handler: it holds the handler's recursive mutex and a
// pointer that the handler clears when it goes, so a completion that ends after the handler was deleted
// finds nothing to call. It also names the event loop the handler's operations complete on (see amProactor).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "Common/amACEFramework/amCompletionScope.h"

class amHandler;

class amHandlerProxy {
 public:
  explicit amHandlerProxy(amHandler* handler) : m_pHandler(handler) {}

  // Runs `upcall` on the handler under the mutex; does nothing once the handler has detached. What the
  // upcall defers to its loop runs once the mutex is let go (amCompletionScope).
  template <class Upcall>
  void Deliver(Upcall&& upcall) {
    amCompletionScope scope;
    std::lock_guard<std::recursive_mutex> guard(m_Mutex);
    if (m_pHandler != nullptr) upcall(*m_pHandler);
  }
  std::recursive_mutex& Mutex() { return m_Mutex; }
  // Waits for an upcall running on another thread, then forgets the handler.
  void Reset();

  // The handler's loop, -1 while it has none. Binding succeeds only from `expected` (first binder wins).
  int32_t Loop() const { return m_nLoop.load(std::memory_order_acquire); }
  bool BindLoop(int32_t& expected, int32_t loop) { return m_nLoop.compare_exchange_strong(expected, loop); }

 private:
  std::recursive_mutex m_Mutex;
  amHandler* m_pHandler;
  std::atomic<int32_t> m_nLoop{-1};
};
