// The thread CPU budget.
#include "family/parsekit/CThreadTime.h"

#include <time.h>

#include <climits>

// A null clock falls back to the thread's CPU clock, and only that clock turns on the wall-time
// bound: a replaced clock is not known to advance no faster than wall time, so every check with it
// reads the clock.
CThreadTime::CThreadTime(Clock clock)
    : m_clock(clock == nullptr ? &ThreadCpuNanoseconds : clock), m_bounded(m_clock == &ThreadCpuNanoseconds) {
  timespec resolution{};
  clock_getres(CLOCK_MONOTONIC_COARSE, &resolution);
  // The margin is twice the coarse clock's resolution, in nanoseconds: a resolution of 4 ms would
  // give 8,000,000 ns.
  m_wallMargin = 2 * (static_cast<int64_t>(resolution.tv_sec) * 1000000000 + resolution.tv_nsec);
  // Clears m_haveReading, so the first check after construction reads the clock.
  Reset();
}

int64_t CThreadTime::ThreadCpuNanoseconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void CThreadTime::Reset() {
  m_start = m_clock();
  m_haveReading = false;
}

int64_t CThreadTime::Elapsed() const {
  int64_t now = m_clock();
  // A clock that stands still or goes back, such as a test's clock, gives 0 rather than a negative
  // time.
  return now > m_start ? now - m_start : 0;
}

bool CThreadTime::ReadClock(int32_t limitSeconds) {
  if (limitSeconds <= 0) return true;
  const int64_t limit = static_cast<int64_t>(limitSeconds) * 1000000000;
  // The wall time is taken before the CPU reading, so the bound later built from it can only
  // overstate the CPU time used.
  if (m_bounded) m_wallAtReading = WallNanoseconds();
  m_usedAtReading = Elapsed();
  m_haveReading = true;
  return m_usedAtReading >= limit;
}

int32_t CThreadTime::GetTimeUsedInMS() const {
  // Truncates: 8,999,999,999 ns is 8999 ms. The result is capped at INT32_MAX.
  int64_t ms = Elapsed() / 1000000;
  return ms > INT32_MAX ? INT32_MAX : static_cast<int32_t>(ms);
}
