// A semaphore of this process, usable as a counter or as a lock its holder may take again.
#include "family/propstore/amPrivateSemaphore.h"

#include "platform/win/Handle.h"

amPrivateSemaphore::amPrivateSemaphore(LONG lInitialCount, LONG lMaximumCount)
    : m_hSemaphore(CreateSemaphoreW(nullptr, lInitialCount, lMaximumCount, nullptr)) {}

amPrivateSemaphore::amPrivateSemaphore(HANDLE handle, AdoptTag) : m_hSemaphore(handle) {}

amPrivateSemaphore::~amPrivateSemaphore() {
  if (m_hSemaphore != nullptr) CloseHandle(m_hSemaphore);
}

BOOL amPrivateSemaphore::Lock(DWORD dwMilliseconds) {
  // A thread already in m_holders only deepens its count and takes no second unit from the kernel
  // count.
  const std::thread::id self = std::this_thread::get_id();
  {
    std::lock_guard<std::mutex> guard(m_holdersLock);
    auto held = m_holders.find(self);
    if (held != m_holders.end()) {
      ++held->second;
      return TRUE;
    }
  }
  // The wait runs with m_holdersLock released, so the thread that holds the unit can still take
  // the mutex in Unlock while this one blocks.
  if (Wait(dwMilliseconds) != WAIT_OBJECT_0) return FALSE;
  std::lock_guard<std::mutex> guard(m_holdersLock);
  // A fresh entry starts at depth 1: lock, lock, unlock, unlock goes 1, 2, 1, 0, and only the last
  // step gives the unit back.
  m_holders[self] = 1;
  return TRUE;
}

BOOL amPrivateSemaphore::Unlock() {
  {
    std::lock_guard<std::mutex> guard(m_holdersLock);
    auto held = m_holders.find(std::this_thread::get_id());
    if (held == m_holders.end()) {
      SetLastError(ERROR_NOT_OWNER);
      return FALSE;
    }
    // From depth 2 this leaves 1 and keeps the unit; from depth 1 the entry is erased and the unit
    // is released below, outside the mutex.
    if (--held->second > 0) return TRUE;
    m_holders.erase(held);
  }
  return Release(1, nullptr);
}

LONG amPrivateSemaphore::GetLockDepth() const {
  std::lock_guard<std::mutex> guard(m_holdersLock);
  auto held = m_holders.find(std::this_thread::get_id());
  return held == m_holders.end() ? 0 : held->second;
}

// Wait and Release leave m_holders untouched, so units taken or given this way are not booked to
// any thread.
DWORD amPrivateSemaphore::Wait(DWORD dwMilliseconds) {
  if (m_hSemaphore == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  return WaitForSingleObject(m_hSemaphore, dwMilliseconds);
}

BOOL amPrivateSemaphore::Release(LONG lCount, LONG* plPrevious) {
  if (m_hSemaphore == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return ReleaseSemaphore(m_hSemaphore, lCount, plPrevious);
}
