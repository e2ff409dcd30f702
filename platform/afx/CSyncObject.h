// The base of the class library's synchronisation objects, and CSingleLock, which holds one of them for
// the length of a scope.
#pragma once

#include "platform/afx/CException.h"
#include "platform/afx/CObject.h"
#include "platform/win/Handle.h"

class CSyncObject : public CObject {
  DECLARE_DYNAMIC(CSyncObject)

 public:
  explicit CSyncObject(LPCTSTR pstrName);
  ~CSyncObject() override;
  CSyncObject(const CSyncObject&) = delete;
  CSyncObject& operator=(const CSyncObject&) = delete;

  // Waits on m_hObject; objects without a kernel handle override it. TRUE when taken.
  virtual BOOL Lock(DWORD dwTimeout = INFINITE);
  virtual BOOL Unlock() = 0;
  virtual BOOL Unlock(LONG lCount, LPLONG lpPrevCount = nullptr);

  operator HANDLE() const { return m_hObject; }

  HANDLE m_hObject;  // owned; closed by the destructor
};

class CSingleLock {
 public:
  // Throws CInvalidArgException for a null object.
  explicit CSingleLock(CSyncObject* pObject, BOOL bInitialLock = FALSE);
  // Releases the object when this lock still holds it.
  ~CSingleLock();
  CSingleLock(const CSingleLock&) = delete;
  CSingleLock& operator=(const CSingleLock&) = delete;

  // A lock that already holds its object does not take it again.
  BOOL Lock(DWORD dwTimeOut = INFINITE);
  // TRUE when the object is no longer held by this lock.
  BOOL Unlock();
  BOOL Unlock(LONG lCount, LPLONG lPrevCount = nullptr);
  BOOL IsLocked() const { return m_bAcquired; }

 private:
  CSyncObject* m_pObject;
  BOOL m_bAcquired;
};
