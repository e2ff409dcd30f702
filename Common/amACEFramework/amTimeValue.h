// A time value of seconds and microseconds, as the framework's handlers receive it with a timer expiry and
// as amBaseThread::Sleep takes it.
#pragma once

#include <cstdint>

class amTimeValue {
 public:
  amTimeValue() = default;
  // Microseconds beyond one second carry into the seconds.
  explicit amTimeValue(int64_t seconds, int64_t microseconds = 0);

  int64_t sec() const { return m_nSeconds; }
  int64_t usec() const { return m_nMicroseconds; }
  // The whole value in milliseconds, truncated.
  int64_t msec() const { return m_nSeconds * 1000 + m_nMicroseconds / 1000; }

  // The wall-clock time now.
  static amTimeValue Now();

  friend bool operator==(const amTimeValue& a, const amTimeValue& b) {
    return a.m_nSeconds == b.m_nSeconds && a.m_nMicroseconds == b.m_nMicroseconds;
  }

 private:
  int64_t m_nSeconds = 0;
  int64_t m_nMicroseconds = 0;
};
