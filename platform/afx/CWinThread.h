// Worker threads of the class library: CWinThread, AfxBeginThread and AfxEndThread.
//
// m_hThread is a kernel handle (platform/win/Handle.h): WaitForSingleObject on it returns when the thread
// has ended, and GetExitCodeThread gives its exit code. With m_bAutoDelete (the default) the thread object
// deletes itself when the thread ends, closing that handle: a caller that wants to wait creates the thread
// suspended, clears m_bAutoDelete, resumes it and deletes the object afterwards.
#pragma once

#include <memory>

#include "platform/afx/CObject.h"
#include "platform/win/WinFile.h"
#include "platform/win/WinProcess.h"

#ifndef THREAD_PRIORITY_NORMAL
#define THREAD_PRIORITY_IDLE (-15)
#define THREAD_PRIORITY_LOWEST (-2)
#define THREAD_PRIORITY_BELOW_NORMAL (-1)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_HIGHEST 2
#define THREAD_PRIORITY_TIME_CRITICAL 15
#endif

typedef UINT (*AFX_THREADPROC)(LPVOID);

namespace afx_detail {
struct ThreadState;
}

class CWinThread : public CObject {
  DECLARE_DYNAMIC(CWinThread)

 public:
  CWinThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam);
  // Closes the handle. A thread still waiting to be resumed ends without running; a running one goes on
  // and no longer touches this object.
  ~CWinThread() override;

  // Starts the thread; with CREATE_SUSPENDED it waits for ResumeThread before running its function.
  // nStackSize 0 is the default size. FALSE (last error set) when the thread cannot be made.
  BOOL CreateThread(DWORD dwCreateFlags = 0, UINT nStackSize = 0, LPSECURITY_ATTRIBUTES lpSecurityAttrs = nullptr);
  // The previous suspend count; 0xFFFFFFFF when the thread was never created. A thread that runs cannot be
  // suspended again on Linux, so only the suspension of CREATE_SUSPENDED exists.
  DWORD ResumeThread();
  // THREAD_PRIORITY_* mapped to the thread's nice value; raising it needs the privilege for that.
  BOOL SetThreadPriority(int nPriority);
  int GetThreadPriority() const { return m_nPriority; }
  // Deletes the object when m_bAutoDelete is set.
  virtual void Delete();

  operator HANDLE() const { return m_hThread; }

  HANDLE m_hThread;
  DWORD m_nThreadID;  // the kernel's thread id, known once CreateThread returns
  BOOL m_bAutoDelete;
  AFX_THREADPROC m_pfnThreadProc;
  LPVOID m_pThreadParams;

 private:
  std::shared_ptr<afx_detail::ThreadState> m_state;
  int m_nPriority = THREAD_PRIORITY_NORMAL;
};

// Null when the thread cannot be started. Without CREATE_SUSPENDED and with auto-delete the returned object
// may already be gone when the call returns, as with the original.
CWinThread* AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam, int nPriority = THREAD_PRIORITY_NORMAL,
                           UINT nStackSize = 0, DWORD dwCreateFlags = 0,
                           LPSECURITY_ATTRIBUTES lpSecurityAttrs = nullptr);

// Ends the calling thread with nExitCode by unwinding its stack (a catch (...) that does not rethrow stops
// it). bDelete FALSE keeps an auto-delete thread object. Throws CNotSupportedException on a thread that was
// not started by AfxBeginThread or CreateThread.
[[noreturn]] void AfxEndThread(UINT nExitCode, BOOL bDelete = TRUE);

// The thread object of the calling thread; null on threads not started through CWinThread.
CWinThread* AfxGetThread();

// STILL_ACTIVE while the thread runs. FALSE with ERROR_INVALID_HANDLE for a handle that is not a thread's.
BOOL GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode);
