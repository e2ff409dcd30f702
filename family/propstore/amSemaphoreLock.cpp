// Scoped holding of a semaphore as a lock.
#include "family/propstore/amSemaphoreLock.h"

amSemaphoreLock::amSemaphoreLock(amPrivateSemaphore& semaphore, DWORD dwMilliseconds)
    : m_Semaphore(semaphore), m_bLocked(semaphore.Lock(dwMilliseconds) != FALSE) {}

amSemaphoreLock::~amSemaphoreLock() { Unlock(); }

BOOL amSemaphoreLock::Unlock() {
  if (!m_bLocked) return FALSE;
  m_bLocked = false;
  return m_Semaphore.Unlock();
}
