// The base thread; see CBaseThread.h.
#include "family/qel_system/CBaseThread.h"

#include <cstdio>
#include <exception>
#include <string>
#include <system_error>

#include "platform/win/Handle.h"
#include "platform/win/WinError.h"
#include "platform/win/WinSystem.h"

namespace {

// The CBaseThread whose body runs on this thread, so that Stop and the destructor know when they are
// called from the body and must not wait for themselves.
thread_local const CBaseThread* t_current = nullptr;

}  // namespace

CBaseThread::CBaseThread()
    : m_hStop(CreateEventW(nullptr, TRUE, FALSE, nullptr)), m_bRunning(false), m_dwThreadId(0), m_dwExitCode(0) {}

CBaseThread::~CBaseThread() {
  {
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_thread.joinable()) {
      SignalStop();
      if (t_current == this) {
        m_thread.detach();  // destroyed by its own body: nothing can wait here
      } else {
        m_thread.join();
      }
    }
  }
  if (m_hStop != nullptr) CloseHandle(m_hStop);
}

BOOL CBaseThread::Start() {
  std::lock_guard<std::mutex> hold(m_lock);
  if (m_hStop == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (m_bRunning.load()) {
    SetLastError(ERROR_BUSY);
    return FALSE;
  }
  if (m_thread.joinable()) m_thread.join();  // a body that ended by itself
  ResetEvent(m_hStop);
  m_dwExitCode.store(0);
  m_bRunning.store(true);
  m_dwThreadId.store(0);
  try {
    m_thread = std::thread([this] {
      t_current = this;
      {
        std::lock_guard<std::mutex> started(m_startLock);
        m_dwThreadId.store(GetCurrentThreadId());
        m_started.notify_all();
      }
      ThreadProc();
    });
  } catch (const std::system_error& e) {
    m_bRunning.store(false);
    SetLastError(amwin::WinErrorFromErrno(e.code().value()));
    return FALSE;
  }
  std::unique_lock<std::mutex> started(m_startLock);
  m_started.wait(started, [this] { return m_dwThreadId.load() != 0; });
  return TRUE;
}

void CBaseThread::ThreadProc() {
  DWORD exitCode;
  // An exception must not end the process from a thread of ours; it ends this thread, and says so.
  try {
    exitCode = Run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "CBaseThread %u: the thread body ended by an exception: %s\n", GetCurrentThreadId(),
                 e.what());
    exitCode = static_cast<DWORD>(-1);
  } catch (...) {
    std::fprintf(stderr, "CBaseThread %u: the thread body ended by an exception of unknown type\n",
                 GetCurrentThreadId());
    exitCode = static_cast<DWORD>(-1);
  }
  m_dwExitCode.store(exitCode);
  m_bRunning.store(false);
}

void CBaseThread::SignalStop() {
  if (m_hStop != nullptr) SetEvent(m_hStop);
}

BOOL CBaseThread::Stop() {
  if (t_current == this) {
    SignalStop();
    SetLastError(ERROR_BUSY);
    return FALSE;
  }
  std::lock_guard<std::mutex> hold(m_lock);
  SignalStop();
  if (!m_thread.joinable()) {
    SetLastError(ERROR_INVALID_FUNCTION);
    return FALSE;
  }
  m_thread.join();
  return TRUE;
}

BOOL CBaseThread::WaitForStop(DWORD dwMilliseconds) const {
  return WaitForSingleObject(m_hStop, dwMilliseconds) == WAIT_OBJECT_0 ? TRUE : FALSE;
}
