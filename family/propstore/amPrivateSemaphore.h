// A semaphore of this process only, and the base of the named kind (amSharedSemaphore). Besides plain
// counting (Wait and Release) it can be held as a lock (Lock and Unlock, usually through amSemaphoreLock):
// a thread that holds a unit through Lock may lock again without taking a second unit, and the unit goes
// back when it has unlocked as often as it locked. Held units are booked per thread of this object.
#pragma once

#include <map>
#include <mutex>
#include <thread>

#include "platform/win/WinTypes.h"

class amPrivateSemaphore {
 public:
  explicit amPrivateSemaphore(LONG lInitialCount = 1, LONG lMaximumCount = 1);
  virtual ~amPrivateSemaphore();
  amPrivateSemaphore(const amPrivateSemaphore&) = delete;
  amPrivateSemaphore& operator=(const amPrivateSemaphore&) = delete;

  // FALSE when the kernel object could not be made or opened (the reason is in GetLastError).
  BOOL IsValid() const { return m_hSemaphore != nullptr ? TRUE : FALSE; }
  HANDLE GetHandle() const { return m_hSemaphore; }

  // TRUE when the calling thread holds the semaphore as a lock, waiting up to dwMilliseconds (or INFINITE)
  // for a unit when it does not hold one yet.
  BOOL Lock(DWORD dwMilliseconds = INFINITE);
  // One level less; the unit goes back at the last one. FALSE (ERROR_NOT_OWNER) when the calling thread
  // holds no lock.
  BOOL Unlock();
  // How often the calling thread has locked without unlocking.
  LONG GetLockDepth() const;

  // Counting use, without lock bookkeeping: WAIT_OBJECT_0, WAIT_TIMEOUT or WAIT_FAILED.
  DWORD Wait(DWORD dwMilliseconds);
  // FALSE (ERROR_TOO_MANY_POSTS) when the count would pass the maximum.
  BOOL Release(LONG lCount = 1, LONG* plPrevious = nullptr);

 protected:
  struct AdoptTag {};
  // Takes over `handle` (may be null after a failed creation).
  amPrivateSemaphore(HANDLE handle, AdoptTag);

 private:
  HANDLE m_hSemaphore;
  mutable std::mutex m_holdersLock;
  std::map<std::thread::id, LONG> m_holders;  // lock depth of each thread holding a unit
};
