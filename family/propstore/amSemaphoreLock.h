// Holds a semaphore as a lock for the life of a scope: locks on construction (waiting up to the given time),
// unlocks on destruction when the lock was had.
#pragma once

#include "family/propstore/amPrivateSemaphore.h"

class amSemaphoreLock {
 public:
  explicit amSemaphoreLock(amPrivateSemaphore& semaphore, DWORD dwMilliseconds = INFINITE);
  ~amSemaphoreLock();
  amSemaphoreLock(const amSemaphoreLock&) = delete;
  amSemaphoreLock& operator=(const amSemaphoreLock&) = delete;

  BOOL IsLocked() const { return m_bLocked ? TRUE : FALSE; }
  // Unlocks early; FALSE when the lock is not held.
  BOOL Unlock();

 private:
  amPrivateSemaphore& m_Semaphore;
  bool m_bLocked;
};
