// The go-between through which completions reach their handler: it holds the handler's recursive mutex and a
// pointer that the handler clears when it goes, so a completion that ends after the handler was deleted
// finds nothing to call.
#pragma once

#include <mutex>

class amHandler;

class amHandlerProxy {
 public:
  explicit amHandlerProxy(amHandler* handler) : m_pHandler(handler) {}

  // Runs `upcall` on the handler under the mutex; does nothing once the handler has detached.
  template <class Upcall>
  void Deliver(Upcall&& upcall) {
    std::lock_guard<std::recursive_mutex> guard(m_Mutex);
    if (m_pHandler != nullptr) upcall(*m_pHandler);
  }
  std::recursive_mutex& Mutex() { return m_Mutex; }
  // Waits for an upcall running on another thread, then forgets the handler.
  void Reset();

 private:
  std::recursive_mutex m_Mutex;
  amHandler* m_pHandler;
};
