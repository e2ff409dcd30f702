// Machine and process identity, sleeping, and interlocked arithmetic on 32- and 64-bit values.
#pragma once

#include "platform/win/WinTypes.h"

// The short host name can be as long as Linux allows a host name; callers size buffers with this.
#define MAX_COMPUTERNAME_LENGTH 64

// The host name up to its first dot, case kept. `size` holds the buffer's capacity in characters and gets
// the length without the terminator; when the buffer is too small: FALSE, ERROR_BUFFER_OVERFLOW and `size`
// set to the capacity needed including the terminator. The narrow form is in the ANSI code page.
BOOL GetComputerNameW(LPWSTR buffer, LPDWORD size);
BOOL GetComputerNameA(LPSTR buffer, LPDWORD size);

DWORD GetCurrentThreadId();  // the kernel's thread id
DWORD GetCurrentProcessId();

// INFINITE sleeps for good; 0 gives up the rest of the time slice. There are no asynchronous procedure
// calls, so SleepEx always returns 0.
void Sleep(DWORD milliseconds);
DWORD SleepEx(DWORD milliseconds, BOOL alertable);

// Sequentially consistent. Increment/Decrement return the new value; Exchange, CompareExchange and
// ExchangeAdd the previous one.
inline LONG InterlockedIncrement(volatile LONG* p) { return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST); }
inline LONG InterlockedDecrement(volatile LONG* p) { return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST); }
inline LONG InterlockedExchange(volatile LONG* p, LONG value) {
  return __atomic_exchange_n(p, value, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedCompareExchange(volatile LONG* p, LONG exchange, LONG comparand) {
  __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}
inline LONG InterlockedExchangeAdd(volatile LONG* p, LONG value) {
  return __atomic_fetch_add(p, value, __ATOMIC_SEQ_CST);
}

inline DWORD InterlockedIncrement(volatile DWORD* p) { return __atomic_add_fetch(p, 1u, __ATOMIC_SEQ_CST); }
inline DWORD InterlockedDecrement(volatile DWORD* p) { return __atomic_sub_fetch(p, 1u, __ATOMIC_SEQ_CST); }
inline DWORD InterlockedExchange(volatile DWORD* p, DWORD value) {
  return __atomic_exchange_n(p, value, __ATOMIC_SEQ_CST);
}
inline DWORD InterlockedCompareExchange(volatile DWORD* p, DWORD exchange, DWORD comparand) {
  __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}
inline DWORD InterlockedExchangeAdd(volatile DWORD* p, DWORD value) {
  return __atomic_fetch_add(p, value, __ATOMIC_SEQ_CST);
}

inline LONGLONG InterlockedIncrement64(volatile LONGLONG* p) { return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST); }
inline LONGLONG InterlockedDecrement64(volatile LONGLONG* p) { return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST); }
inline LONGLONG InterlockedExchange64(volatile LONGLONG* p, LONGLONG value) {
  return __atomic_exchange_n(p, value, __ATOMIC_SEQ_CST);
}
inline LONGLONG InterlockedCompareExchange64(volatile LONGLONG* p, LONGLONG exchange, LONGLONG comparand) {
  __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}
inline LONGLONG InterlockedExchangeAdd64(volatile LONGLONG* p, LONGLONG value) {
  return __atomic_fetch_add(p, value, __ATOMIC_SEQ_CST);
}

inline void* InterlockedExchangePointer(void* volatile* p, void* value) {
  return __atomic_exchange_n(p, value, __ATOMIC_SEQ_CST);
}
inline void* InterlockedCompareExchangePointer(void* volatile* p, void* exchange, void* comparand) {
  __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}

inline void MemoryBarrier() { __atomic_thread_fence(__ATOMIC_SEQ_CST); }
