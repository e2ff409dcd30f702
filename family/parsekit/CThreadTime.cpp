// The thread CPU budget.
#include "family/parsekit/CThreadTime.h"

#include <time.h>

#include <climits>

CThreadTime::CThreadTime(Clock clock) : m_clock(clock == nullptr ? &ThreadCpuNanoseconds : clock) { Reset(); }

int64_t CThreadTime::ThreadCpuNanoseconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void CThreadTime::Reset() { m_start = m_clock(); }

int64_t CThreadTime::Elapsed() const {
  int64_t now = m_clock();
  return now > m_start ? now - m_start : 0;
}

bool CThreadTime::CheckHasTimedOut(int32_t limitSeconds) {
  if (limitSeconds <= 0) return true;
  return Elapsed() >= static_cast<int64_t>(limitSeconds) * 1000000000;
}

int32_t CThreadTime::GetTimeUsedInMS() const {
  int64_t ms = Elapsed() / 1000000;
  return ms > INT32_MAX ? INT32_MAX : static_cast<int32_t>(ms);
}
