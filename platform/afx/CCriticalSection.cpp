// CCriticalSection over a mutex and a condition variable, with an owner and a recursion count.
#include "platform/afx/CCriticalSection.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// Implements a recursive lock: State's mutex guards the owner and recursion count, and the
// condition variable wakes a waiter when the count drops to zero. Lock and Unlock must pair on one
// thread.
IMPLEMENT_DYNAMIC(CCriticalSection, CSyncObject)

struct CCriticalSection::State {
  std::mutex mutex;
  std::condition_variable released;
  // Meaningful only while nRecursion is above zero; reset to an empty id on the last release.
  std::thread::id owner;
  unsigned nRecursion = 0;
};

CCriticalSection::CCriticalSection() : CSyncObject(nullptr), m_state(new State) {}

CCriticalSection::~CCriticalSection() = default;

BOOL CCriticalSection::Lock() { return Lock(INFINITE); }

BOOL CCriticalSection::Lock(DWORD dwTimeout) {
  std::thread::id self = std::this_thread::get_id();
  std::unique_lock<std::mutex> guard(m_state->mutex);
  if (m_state->nRecursion > 0 && m_state->owner == self) {
    ++m_state->nRecursion;
    return TRUE;
  }
  auto isFree = [this] { return m_state->nRecursion == 0; };
  if (dwTimeout == INFINITE) {
    m_state->released.wait(guard, isFree);
  } else if (!m_state->released.wait_for(guard, std::chrono::milliseconds(dwTimeout), isFree)) {
    return FALSE;
  }
  m_state->owner = self;
  m_state->nRecursion = 1;
  return TRUE;
}

BOOL CCriticalSection::Unlock() {
  std::unique_lock<std::mutex> guard(m_state->mutex);
  if (m_state->nRecursion == 0 || m_state->owner != std::this_thread::get_id()) {
    return FALSE;
  }
  if (--m_state->nRecursion == 0) {
    m_state->owner = std::thread::id();
    // Released before notifying, so the woken thread need not block on the mutex.
    guard.unlock();
    m_state->released.notify_one();
  }
  return TRUE;
}
