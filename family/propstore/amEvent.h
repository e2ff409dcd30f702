// The reference-counted event object: one waitable kernel object (an event, or a handle taken from elsewhere
// such as a thread's stop handle) shared by several owners through amSmartPointer. A new object has no
// references; each amSmartPointer adds one, and the object deletes itself when the last one is removed, so
// amEvent objects are always made with new.
#pragma once

#include <atomic>

#include "platform/win/WinTypes.h"

class amEvent {
 public:
  // Holds a handle of its own to the object behind `handle`; the caller keeps (and closes) its handle.
  explicit amEvent(HANDLE handle);
  virtual ~amEvent();
  amEvent(const amEvent&) = delete;
  amEvent& operator=(const amEvent&) = delete;

  // Both return the new count. RemoveRef deletes the object when the count reaches 0.
  LONG AddRef();
  LONG RemoveRef();
  LONG GetRefCount() const { return m_nRefCount.load(); }

  // FALSE when the kernel object could not be made or opened (the reason is in GetLastError).
  BOOL IsValid() const { return m_hEvent != nullptr ? TRUE : FALSE; }
  HANDLE GetHandle() const { return m_hEvent; }

  BOOL PostEvent();
  BOOL ResetEvent();
  // Whether the event is signalled now. Asking takes the signal of an auto-reset event.
  BOOL IsPosted();
  // WAIT_OBJECT_0, WAIT_TIMEOUT or WAIT_FAILED.
  DWORD Wait(DWORD dwMilliseconds);

 protected:
  struct AdoptTag {};
  // Takes over `handle` (may be null after a failed creation).
  amEvent(HANDLE handle, AdoptTag);

 private:
  HANDLE m_hEvent;
  std::atomic<LONG> m_nRefCount;
};
