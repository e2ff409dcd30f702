// A time budget measured in CPU time of the calling thread, so a parse on a busy machine is not cut short by
// other work. The clock can be replaced (tests). Timed out when the time used since the last reset is at least
// the limit, so a limit of 0 times out at the first check.
// Reading a thread's CPU clock is a system call (about a microsecond here) while a parser checks the budget once
// per tag; so, with the default clock, a check first bounds the CPU time by the wall time passed since the last
// reading (a thread cannot use more CPU than time passes; the coarse wall clock is read, with its resolution
// twice as margin) and reads the CPU clock only when that bound could reach the limit. The answer is the same
// as reading it every time.
#pragma once

#include <time.h>

#include <cstdint>

class CThreadTime {
 public:
  // Nanoseconds of some steady source; the default is the calling thread's CPU clock.
  using Clock = int64_t (*)();

  explicit CThreadTime(Clock clock = nullptr);

  void Reset();
  bool CheckHasTimedOut(int32_t limitSeconds) {
    // The common answer, inline: a parser asks once per tag.
    if (m_haveReading && m_bounded && limitSeconds > 0 &&
        m_usedAtReading + (WallNanoseconds() - m_wallAtReading) + m_wallMargin <
            static_cast<int64_t>(limitSeconds) * 1000000000) {
      return false;
    }
    return ReadClock(limitSeconds);
  }
  int32_t GetTimeUsedInMS() const;

  static int64_t ThreadCpuNanoseconds();
  static int64_t WallNanoseconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
  }

 private:
  // CheckHasTimedOut when the bound does not settle it.
  bool ReadClock(int32_t limitSeconds);
  int64_t Elapsed() const;

  Clock m_clock;
  bool m_bounded;  // the clock is the thread's CPU clock, which the wall time bounds
  int64_t m_start;
  bool m_haveReading = false;
  int64_t m_usedAtReading = 0;  // CPU time used at the last reading
  int64_t m_wallAtReading = 0;  // coarse steady wall time just before that reading
  int64_t m_wallMargin;
};
