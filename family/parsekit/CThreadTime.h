// A time budget measured in CPU time of the calling thread, so a parse on a busy machine is not cut short by
// other work. The clock can be replaced (tests). Timed out when the time used since the last reset is at least
// the limit, so a limit of 0 times out at the first check.
#pragma once

#include <cstdint>

class CThreadTime {
 public:
  // Nanoseconds of some steady source; the default is the calling thread's CPU clock.
  using Clock = int64_t (*)();

  explicit CThreadTime(Clock clock = nullptr);

  void Reset();
  bool CheckHasTimedOut(int32_t limitSeconds);
  int32_t GetTimeUsedInMS() const;

  static int64_t ThreadCpuNanoseconds();

 private:
  int64_t Elapsed() const;

  Clock m_clock;
  int64_t m_start;
};
