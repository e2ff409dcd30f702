// Events, mutexes and semaphores, unnamed (this process only) or named (shared by every process of the
// installation). Wait for them with WaitForSingleObject/WaitForMultipleObjects and close them with CloseHandle
// (Handle.h).
//
// Names: "Global\" and "Local\" prefixes are accepted and ignored (there is one namespace); the rest is case
// sensitive and may hold any character. Events, mutexes and semaphores share the namespace: creating one kind
// under a name that another kind holds fails with ERROR_INVALID_HANDLE. A named object exists while any process
// has a handle to it; creating an existing one returns a handle to it with GetLastError() == ERROR_ALREADY_EXISTS
// and its creation parameters are ignored. An empty name means unnamed.
//
// Between processes:
// - a named mutex is owned through an exclusive flock, which the kernel drops when the owner dies; the next
//   owner then gets WAIT_ABANDONED. A mutex whose owning thread ends without releasing it is abandoned too.
// - a named semaphore keeps its count in shared memory. Each unit taken by a wait is booked to the taking
//   process (which holds a byte lock on a slot of its own while it has units booked); when that process dies
//   or closes its last handle, its booked units return to the count. Units missing from the start
//   (initial < maximum) belong to nobody and come back only through ReleaseSemaphore. A release is booked
//   against the releasing process's units first, then against other processes' units.
// - a named event is a word in shared memory.
// Waiters sleep on a futex in the shared state, so a release or a set wakes them at once; a holder that dies
// is noticed within 50 ms.
#pragma once

#include "platform/win/WinTypes.h"

#define EVENT_ALL_ACCESS 0x001F0003u
#define EVENT_MODIFY_STATE 0x00000002u
#define MUTEX_ALL_ACCESS 0x001F0001u
#define MUTEX_MODIFY_STATE 0x00000001u
#define SEMAPHORE_ALL_ACCESS 0x001F0003u
#define SEMAPHORE_MODIFY_STATE 0x00000002u

struct _SECURITY_ATTRIBUTES;

// Security attributes are accepted and ignored. Open* take the access mask and inheritance flag for the
// same reason; handles are never inherited by child processes.
HANDLE CreateEventW(struct _SECURITY_ATTRIBUTES* attributes, BOOL manualReset, BOOL initialState, LPCWSTR name);
HANDLE OpenEventW(DWORD access, BOOL inheritHandle, LPCWSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

HANDLE CreateMutexW(struct _SECURITY_ATTRIBUTES* attributes, BOOL initialOwner, LPCWSTR name);
HANDLE OpenMutexW(DWORD access, BOOL inheritHandle, LPCWSTR name);
// ERROR_NOT_OWNER when the calling thread does not own the mutex.
BOOL ReleaseMutex(HANDLE mutex);

// ERROR_INVALID_PARAMETER unless 0 <= initial <= maximum and maximum > 0.
HANDLE CreateSemaphoreW(struct _SECURITY_ATTRIBUTES* attributes, LONG initialCount, LONG maximumCount, LPCWSTR name);
HANDLE OpenSemaphoreW(DWORD access, BOOL inheritHandle, LPCWSTR name);
// ERROR_TOO_MANY_POSTS when the count would pass the maximum (nothing changes then).
BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LPLONG previousCount);
