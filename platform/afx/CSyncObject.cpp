// CSyncObject and CSingleLock.
#include "platform/afx/CSyncObject.h"

#include "platform/afx/CException.h"

IMPLEMENT_DYNAMIC(CSyncObject, CObject)

CSyncObject::CSyncObject(LPCTSTR) : m_hObject(nullptr) {}

CSyncObject::~CSyncObject() {
  if (m_hObject != nullptr) {
    CloseHandle(m_hObject);
  }
}

BOOL CSyncObject::Lock(DWORD dwTimeout) {
  DWORD result = WaitForSingleObject(m_hObject, dwTimeout);
  // WAIT_ABANDONED still counts as taken, because the caller now owns the object. A timeout or a
  // failed wait gives FALSE.
  return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
}

// Releases nothing and always reports success.
BOOL CSyncObject::Unlock(LONG, LPLONG) { return TRUE; }

CSingleLock::CSingleLock(CSyncObject* pObject, BOOL bInitialLock) : m_pObject(pObject), m_bAcquired(FALSE) {
  if (pObject == nullptr) {
    AfxThrowInvalidArgException();
  }
  if (bInitialLock) {
    Lock();
  }
}

CSingleLock::~CSingleLock() { Unlock(); }

BOOL CSingleLock::Lock(DWORD dwTimeOut) {
  if (!m_bAcquired) {
    // A timed-out attempt leaves m_bAcquired FALSE, so a later Lock tries again.
    m_bAcquired = m_pObject->Lock(dwTimeOut);
  }
  return m_bAcquired;
}

BOOL CSingleLock::Unlock() {
  if (m_bAcquired) {
    // If the object's Unlock fails, m_bAcquired stays TRUE and the destructor tries once more.
    m_bAcquired = !m_pObject->Unlock();
  }
  return !m_bAcquired;
}

BOOL CSingleLock::Unlock(LONG lCount, LPLONG lPrevCount) {
  if (m_bAcquired) {
    m_bAcquired = !m_pObject->Unlock(lCount, lPrevCount);
  }
  return !m_bAcquired;
}
