// CWinThread over POSIX threads: a start gate for CREATE_SUSPENDED, a waitable kernel object for m_hThread,
// and the hand-over that lets either the thread or its owner delete the object safely.
#include "platform/afx/CWinThread.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <mutex>

#include "platform/afx/CException.h"
#include "platform/win/WinError.h"

namespace afx_detail {

// What m_hThread refers to: signalled, with the exit code, once the thread has ended.
class ThreadObject : public amwin::KernelObject {
 public:
  bool IsWaitable() const override { return true; }
  bool IsSignaled(pid_t) override { return m_finished; }
  DWORD TryAcquire(pid_t) override { return m_finished ? WAIT_OBJECT_0 : WAIT_TIMEOUT; }
  void Unacquire(pid_t, DWORD) override {}
  amwin::WakeWord GetWakeWord() override { return amwin::WakeWord{&m_wake, false, 0}; }

  void Finish(DWORD exitCode) {
    amwin::DispatcherLock lock;
    m_exitCode = exitCode;
    m_finished = true;
    amwin::WakeWaiters(&m_wake, false);
  }
  DWORD ExitCode() {
    amwin::DispatcherLock lock;
    return m_finished ? m_exitCode : STILL_ACTIVE;
  }

 private:
  uint32_t m_wake = 0;
  bool m_finished = false;
  DWORD m_exitCode = STILL_ACTIVE;
};

// Shared by the thread and its CWinThread; whichever goes last frees it.
struct ThreadState {
  std::mutex mutex;
  std::condition_variable changed;
  DWORD suspendCount = 1;  // every thread starts gated until its object is set up
  bool cancelled = false;  // the object went away before the thread ran
  pid_t tid = 0;
  CWinThread* owner = nullptr;  // null once the object is gone or handed to the thread for deletion
  AFX_THREADPROC proc = nullptr;
  LPVOID param = nullptr;
  std::shared_ptr<ThreadObject> waitable = std::make_shared<ThreadObject>();
};

}  // namespace afx_detail

namespace {

using afx_detail::ThreadState;

// Thrown by AfxEndThread and caught at the bottom of the thread.
struct ThreadExit {
  UINT code;
  BOOL deleteObject;
};

// Per thread by nature: which CWinThread runs on the calling thread.
thread_local CWinThread* t_pCurrentThread = nullptr;
thread_local bool t_bAfxThread = false;

void EndThread(const std::shared_ptr<ThreadState>& state, UINT code, BOOL deleteObject) {
  CWinThread* pToDelete = nullptr;
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    if (state->owner != nullptr && deleteObject && state->owner->m_bAutoDelete) {
      pToDelete = state->owner;
      state->owner = nullptr;
    }
  }
  t_pCurrentThread = nullptr;
  state->waitable->Finish(code);
  delete pToDelete;
}

void* ThreadMain(void* arg) {
  std::shared_ptr<ThreadState> state = std::move(*static_cast<std::shared_ptr<ThreadState>*>(arg));
  delete static_cast<std::shared_ptr<ThreadState>*>(arg);
  AFX_THREADPROC proc = nullptr;
  LPVOID param = nullptr;
  {
    std::unique_lock<std::mutex> lock(state->mutex);
    state->tid = gettid();
    state->changed.notify_all();
    state->changed.wait(lock, [&] { return state->suspendCount == 0 || state->cancelled; });
    if (state->cancelled) {
      lock.unlock();
      state->waitable->Finish(0);
      return nullptr;
    }
    t_pCurrentThread = state->owner;
    proc = state->proc;
    param = state->param;
  }
  t_bAfxThread = true;
  UINT code = 0;
  BOOL deleteObject = TRUE;
  try {
    code = proc(param);
  } catch (const ThreadExit& exit) {
    code = exit.code;
    deleteObject = exit.deleteObject;
  }
  EndThread(state, code, deleteObject);
  return nullptr;
}

int NiceFor(int nPriority) {
  if (nPriority <= THREAD_PRIORITY_IDLE) return 19;
  if (nPriority >= THREAD_PRIORITY_TIME_CRITICAL) return -20;
  return std::clamp(-5 * nPriority, -20, 19);
}

}  // namespace

IMPLEMENT_DYNAMIC(CWinThread, CObject)

CWinThread::CWinThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam)
    : m_hThread(nullptr),
      m_nThreadID(0),
      m_bAutoDelete(TRUE),
      m_pfnThreadProc(pfnThreadProc),
      m_pThreadParams(pParam) {}

CWinThread::~CWinThread() {
  if (m_state) {
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->owner = nullptr;
    if (m_state->suspendCount > 0) {
      m_state->cancelled = true;
      m_state->changed.notify_all();
    }
  }
  if (m_hThread != nullptr) {
    CloseHandle(m_hThread);
  }
}

BOOL CWinThread::CreateThread(DWORD dwCreateFlags, UINT nStackSize, LPSECURITY_ATTRIBUTES) {
  if (m_state || m_pfnThreadProc == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto state = std::make_shared<ThreadState>();
  state->owner = this;
  state->proc = m_pfnThreadProc;
  state->param = m_pThreadParams;

  pthread_attr_t attrs;
  pthread_attr_init(&attrs);
  pthread_attr_setdetachstate(&attrs, PTHREAD_CREATE_DETACHED);
  if (nStackSize != 0) {
    size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    size_t size = std::max<size_t>(nStackSize, PTHREAD_STACK_MIN);
    pthread_attr_setstacksize(&attrs, (size + page - 1) / page * page);
  }
  auto* arg = new std::shared_ptr<ThreadState>(state);
  pthread_t thread;
  int rc = pthread_create(&thread, &attrs, ThreadMain, arg);
  pthread_attr_destroy(&attrs);
  if (rc != 0) {
    delete arg;
    SetLastError(amwin::WinErrorFromErrno(rc));
    return FALSE;
  }
  {
    std::unique_lock<std::mutex> lock(state->mutex);
    state->changed.wait(lock, [&] { return state->tid != 0; });
  }
  m_nThreadID = static_cast<DWORD>(state->tid);
  m_hThread = amwin::InsertHandle(state->waitable);
  m_state = state;
  if ((dwCreateFlags & CREATE_SUSPENDED) == 0) {
    ResumeThread();
  }
  return TRUE;
}

DWORD CWinThread::ResumeThread() {
  if (!m_state) {
    return 0xFFFFFFFFu;
  }
  // Once the gate opens the thread may delete this object: only the local copy is used from there on.
  std::shared_ptr<ThreadState> state = m_state;
  std::lock_guard<std::mutex> lock(state->mutex);
  DWORD previous = state->suspendCount;
  if (previous > 0 && --state->suspendCount == 0) {
    state->changed.notify_all();
  }
  return previous;
}

BOOL CWinThread::SetThreadPriority(int nPriority) {
  if (m_state) {
    if (::setpriority(PRIO_PROCESS, static_cast<id_t>(m_state->tid), NiceFor(nPriority)) != 0) {
      amwin::SetLastErrorFromErrno();
      return FALSE;
    }
  }
  m_nPriority = nPriority;
  return TRUE;
}

void CWinThread::Delete() {
  if (m_bAutoDelete) {
    delete this;
  }
}

CWinThread* AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam, int nPriority, UINT nStackSize,
                           DWORD dwCreateFlags, LPSECURITY_ATTRIBUTES lpSecurityAttrs) {
  if (pfnThreadProc == nullptr) {
    AfxThrowInvalidArgException();
  }
  CWinThread* pThread = new CWinThread(pfnThreadProc, pParam);
  if (!pThread->CreateThread(dwCreateFlags | CREATE_SUSPENDED, nStackSize, lpSecurityAttrs)) {
    DWORD error = GetLastError();
    delete pThread;
    SetLastError(error);
    return nullptr;
  }
  pThread->SetThreadPriority(nPriority);  // a refused priority leaves the thread at normal priority
  if ((dwCreateFlags & CREATE_SUSPENDED) == 0) {
    pThread->ResumeThread();
  }
  return pThread;
}

void AfxEndThread(UINT nExitCode, BOOL bDelete) {
  if (!t_bAfxThread) {
    AfxThrowNotSupportedException();
  }
  throw ThreadExit{nExitCode, bDelete};
}

CWinThread* AfxGetThread() { return t_pCurrentThread; }

BOOL GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode) {
  std::shared_ptr<afx_detail::ThreadObject> thread = amwin::ReferenceHandleAs<afx_detail::ThreadObject>(hThread);
  if (!thread) {
    return FALSE;
  }
  if (lpExitCode == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *lpExitCode = thread->ExitCode();
  return TRUE;
}
