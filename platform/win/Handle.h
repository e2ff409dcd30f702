// The kernel-object model behind HANDLE: reference-counted objects, the process's table of live handles,
// closing, duplicating and waiting. Events, mutexes and semaphores are declared in NamedSync.h (included
// here for convenience), processes in WinProcess.h.
//
// A HANDLE is a key into a per-process table, never a pointer: a stale, foreign or made-up value is looked up
// and rejected with ERROR_INVALID_HANDLE instead of being dereferenced. Handle values are not reused.
#pragma once

#include <sys/types.h>

#include <memory>

#include "platform/win/WinError.h"
#include "platform/win/WinTypes.h"

#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_ABANDONED_0 0x00000080u
#define WAIT_FAILED 0xFFFFFFFFu
#define MAXIMUM_WAIT_OBJECTS 64u

#define DUPLICATE_CLOSE_SOURCE 0x00000001u
#define DUPLICATE_SAME_ACCESS 0x00000002u

#define SYNCHRONIZE 0x00100000u

struct _SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
};
typedef struct _SECURITY_ATTRIBUTES SECURITY_ATTRIBUTES;
typedef struct _SECURITY_ATTRIBUTES* PSECURITY_ATTRIBUTES;
typedef struct _SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;
typedef HANDLE* LPHANDLE;

namespace amwin {

// Where a waiter sleeps until an object may have changed: a 32-bit word that the object increments and wakes
// (WakeWaiters) on every change that could satisfy a wait.
struct WakeWord {
  uint32_t* word = nullptr;
  bool shared = false;   // lies in memory shared with other processes
  uint32_t pollMs = 0;   // non-zero: the object can change unannounced (its holder in another process died),
                         // so a waiter looks again at least this often
};

// A kernel object. Handles and waits hold it through shared_ptr, so it lives while any handle or wait refers
// to it. Destructors must not take the dispatcher lock or any handle-table lock.
class KernelObject : public std::enable_shared_from_this<KernelObject> {
 public:
  KernelObject() = default;
  KernelObject(const KernelObject&) = delete;
  KernelObject& operator=(const KernelObject&) = delete;
  virtual ~KernelObject();

  // Objects that waits refuse (files, find handles) keep the defaults.
  virtual bool IsWaitable() const;

  // The rest is called with the dispatcher lock held (DispatcherLock), for waitable objects only.
  // Whether TryAcquire would succeed now. Objects shared with other processes may say yes and then fail.
  virtual bool IsSignaled(pid_t tid);
  // Takes the object for thread `tid` when it is signalled: WAIT_OBJECT_0 or WAIT_ABANDONED; WAIT_TIMEOUT when
  // it is not.
  virtual DWORD TryAcquire(pid_t tid);
  // Gives back what TryAcquire took (`how` is what it returned), for a wait-all that could not complete.
  virtual void Unacquire(pid_t tid, DWORD how);
  virtual WakeWord GetWakeWord();
};

// A new handle to `object`.
HANDLE InsertHandle(std::shared_ptr<KernelObject> object);

// The object behind a live handle; null with ERROR_INVALID_HANDLE otherwise.
std::shared_ptr<KernelObject> ReferenceHandle(HANDLE handle);

// The object behind a live handle when it is a T; null with ERROR_INVALID_HANDLE otherwise.
template <class T>
std::shared_ptr<T> ReferenceHandleAs(HANDLE handle) {
  std::shared_ptr<T> object = std::dynamic_pointer_cast<T>(ReferenceHandle(handle));
  if (!object) SetLastError(ERROR_INVALID_HANDLE);
  return object;
}

// Holds the process's dispatcher lock, under which every kernel object changes state. One lock for all objects
// is what makes a wait for several objects all-or-nothing. Never held while sleeping.
class DispatcherLock {
 public:
  DispatcherLock();
  ~DispatcherLock();
  DispatcherLock(const DispatcherLock&) = delete;
  DispatcherLock& operator=(const DispatcherLock&) = delete;
};

// Increments the wake word and wakes every thread (of any process, when shared) that sleeps on it.
void WakeWaiters(uint32_t* word, bool shared);

// The calling thread's kernel thread id (cached).
pid_t CurrentThreadTid();

}  // namespace amwin

BOOL CloseHandle(HANDLE handle);

// Only within this process: both process handles must be GetCurrentProcess() (ERROR_NOT_SUPPORTED otherwise),
// and the source a real handle.
BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, LPHANDLE target, DWORD access,
                     BOOL inheritHandle, DWORD options);

// Milliseconds, or INFINITE. WAIT_OBJECT_0, WAIT_ABANDONED (a mutex whose owner ended without releasing it),
// WAIT_TIMEOUT, or WAIT_FAILED with the reason in GetLastError.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);

// WAIT_OBJECT_0 + i for the lowest signalled index (or, with waitAll, when every object could be taken at
// once), WAIT_ABANDONED_0 + i when that object is an abandoned mutex, WAIT_TIMEOUT, or WAIT_FAILED.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);

#include "platform/win/NamedSync.h"
