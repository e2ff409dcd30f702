// A thread with a stop handle. The stop handle is a manual-reset event (see platform/win/Handle.h), so the
// thread body can wait for it together with events of its own in WaitForMultipleObjects. Stop sets it and
// joins the thread; the destructor does the same for a thread still running.
//
// A subclass's destructor must call Stop itself: by the time this base's destructor runs, the subclass's
// members are gone, and a thread that has not yet entered Run would find only this base (whose Run is
// pure). The base's own join is the last line of defence, not the way to end a thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/win/WinTypes.h"

class CBaseThread {
 public:
  CBaseThread();
  virtual ~CBaseThread();
  CBaseThread(const CBaseThread&) = delete;
  CBaseThread& operator=(const CBaseThread&) = delete;

  // Starts the thread (again, after Stop) with the stop handle reset. FALSE when it is running already
  // (ERROR_BUSY) or cannot be made. Returns once the thread's id is known.
  BOOL Start();
  // Sets the stop handle and waits for the thread to end. FALSE when there is no thread to join, or when
  // called on the thread itself (which then only sets the stop handle: it cannot wait for itself).
  BOOL Stop();
  // Only sets the stop handle.
  void SignalStop();

  // TRUE from Start until the thread body has returned.
  BOOL IsRunning() const { return m_bRunning.load() ? TRUE : FALSE; }
  HANDLE GetStopHandle() const { return m_hStop; }
  // The kernel id of the last thread started; 0 before the first Start.
  DWORD GetThreadId() const { return m_dwThreadId.load(); }
  // What the thread body returned; (DWORD)-1 when it ended by an exception.
  DWORD GetExitCode() const { return m_dwExitCode.load(); }

 protected:
  // The thread body. Return when the stop handle is set.
  virtual DWORD Run() = 0;
  // TRUE when the stop handle is set within the time (milliseconds or INFINITE).
  BOOL WaitForStop(DWORD dwMilliseconds) const;

 private:
  void ThreadProc();

  HANDLE m_hStop;
  std::mutex m_lock;  // serialises Start and Stop
  std::mutex m_startLock;  // with m_started: Start waits for the new thread's id
  std::condition_variable m_started;
  std::thread m_thread;
  std::atomic<bool> m_bRunning;
  std::atomic<DWORD> m_dwThreadId;
  std::atomic<DWORD> m_dwExitCode;
};
