// The reference-counted event object.
#include "family/propstore/amEvent.h"

#include "platform/win/Handle.h"
#include "platform/win/WinProcess.h"

// The handle is duplicated with the same access, so this object's lifetime is independent of the
// caller's handle. If duplication fails, m_hEvent stays null and DuplicateHandle's error remains
// the last error.
amEvent::amEvent(HANDLE handle) : m_hEvent(nullptr), m_nRefCount(0) {
  HANDLE own = nullptr;
  if (handle != nullptr &&
      DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &own, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
    m_hEvent = own;
  } else if (handle == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
  }
}

amEvent::amEvent(HANDLE handle, AdoptTag) : m_hEvent(handle), m_nRefCount(0) {}

amEvent::~amEvent() {
  if (m_hEvent != nullptr) CloseHandle(m_hEvent);
}

LONG amEvent::AddRef() { return ++m_nRefCount; }

LONG amEvent::RemoveRef() {
  // The decremented value is kept in a local because the object may be deleted before the return.
  const LONG count = --m_nRefCount;
  if (count == 0) delete this;
  return count;
}

BOOL amEvent::PostEvent() { return m_hEvent != nullptr ? SetEvent(m_hEvent) : FALSE; }

BOOL amEvent::ResetEvent() { return m_hEvent != nullptr ? ::ResetEvent(m_hEvent) : FALSE; }

// A zero timeout polls without blocking; a failed wait also reads as not posted.
BOOL amEvent::IsPosted() { return Wait(0) == WAIT_OBJECT_0 ? TRUE : FALSE; }

DWORD amEvent::Wait(DWORD dwMilliseconds) {
  // Without a handle, the wait reports WAIT_FAILED with ERROR_INVALID_HANDLE as the last error.
  if (m_hEvent == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  return WaitForSingleObject(m_hEvent, dwMilliseconds);
}
