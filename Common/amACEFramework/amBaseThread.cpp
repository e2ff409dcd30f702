// The thread wrapper.
#include "Common/amACEFramework/amBaseThread.h"

#include <chrono>
#include <thread>

#include "Common/amACEFramework/amThreadManager.h"
#include "platform/win/WinError.h"

amBaseThread::amBaseThread() : m_bRunning(false), m_nThreadCount(0), m_nGroupId(-1) {}

amBaseThread::~amBaseThread() {
  // Joins threads still counted; by this point any derived part of the object is already
  // destroyed.
  if (m_nThreadCount > 0) Wait();
}

int amBaseThread::Run() { return 0; }

bool amBaseThread::IsRunning() { return m_bRunning.load(); }

bool amBaseThread::Start(int32_t n) {
  if (n < 1 || m_nThreadCount > 0) return false;
  // Set before spawning so a thread that checks IsRunning at once sees true; cleared again if no
  // group could be made.
  m_bRunning = true;
  const int32_t group = amThreadManager::instance().spawn_n(n, [this] { Run(); });
  if (group < 0) {
    m_bRunning = false;
    return false;
  }
  m_nThreadCount = n;
  m_nGroupId = group;
  return true;
}

bool amBaseThread::Wait() {
  if (m_nThreadCount == 0) return false;
  // Cleared first so a Run that polls IsRunning can end and the group wait can return.
  m_bRunning = false;
  // On a failed wait the count and group stay, so a later Wait or the destructor tries again.
  if (amThreadManager::instance().wait_grp(m_nGroupId) != 0) return false;
  m_nThreadCount = 0;
  m_nGroupId = -1;
  return true;
}

bool amBaseThread::Suspend() {
  if (m_nThreadCount > 0) SetLastError(ERROR_NOT_SUPPORTED);
  return false;
}

bool amBaseThread::Resume() {
  if (m_nThreadCount > 0) SetLastError(ERROR_NOT_SUPPORTED);
  return false;
}

void amBaseThread::WaitAll() { amThreadManager::instance().wait(); }

// For example, 1500 ms becomes 1 s and 500 * 1000 = 500000 us.
void amBaseThread::Sleep(uint32_t milliseconds) {
  // Seconds and microseconds, as the time value overload takes them.
  Sleep(amTimeValue(milliseconds / 1000, static_cast<int64_t>(milliseconds % 1000) * 1000));
}

void amBaseThread::Sleep(const amTimeValue& time) {
  // A zero time only gives up the thread's turn instead of sleeping.
  if (time.sec() == 0 && time.usec() == 0) {
    std::this_thread::yield();
    return;
  }
  std::this_thread::sleep_for(std::chrono::seconds(time.sec()) + std::chrono::microseconds(time.usec()));
}
