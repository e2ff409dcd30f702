// A named semaphore shared by every process of the installation (made by the first process that opens the
// name, opened by the others; the counts given then only matter to the first). A unit held by a process that
// dies goes back to the count. Lock bookkeeping (see amPrivateSemaphore) is per object of this process, so a
// program that locks one name again from the same thread keeps one object for it.
#pragma once

#include <string>

#include "family/propstore/amPrivateSemaphore.h"

class amSharedSemaphore : public amPrivateSemaphore {
 public:
  explicit amSharedSemaphore(LPCWSTR lpszName, LONG lInitialCount = 1, LONG lMaximumCount = 1);

  const std::wstring& GetName() const { return m_strName; }

 private:
  static HANDLE Create(LPCWSTR lpszName, LONG lInitialCount, LONG lMaximumCount);

  std::wstring m_strName;
};
