// A named semaphore shared between processes.
#include "family/propstore/amSharedSemaphore.h"

#include "platform/win/Handle.h"

amSharedSemaphore::amSharedSemaphore(LPCWSTR lpszName, LONG lInitialCount, LONG lMaximumCount)
    : amPrivateSemaphore(Create(lpszName, lInitialCount, lMaximumCount), AdoptTag{}),
      m_strName(lpszName != nullptr ? lpszName : L"") {}

HANDLE amSharedSemaphore::Create(LPCWSTR lpszName, LONG lInitialCount, LONG lMaximumCount) {
  // An unnamed object would not be shared: refuse it rather than hand out a private semaphore.
  if (lpszName == nullptr || *lpszName == L'\0') {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  return CreateSemaphoreW(nullptr, lInitialCount, lMaximumCount, lpszName);
}
