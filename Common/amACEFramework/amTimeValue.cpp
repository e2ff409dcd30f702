// Time values.
#include "Common/amACEFramework/amTimeValue.h"

#include <sys/time.h>

amTimeValue::amTimeValue(int64_t seconds, int64_t microseconds)
    : m_nSeconds(seconds + microseconds / 1000000), m_nMicroseconds(microseconds % 1000000) {
  // Division truncates toward zero, so negative microseconds leave a negative remainder: (5,
  // -1500000) gives 4 and -500000, then 3 and 500000.
  if (m_nMicroseconds < 0) {
    m_nMicroseconds += 1000000;
    --m_nSeconds;
  }
}

amTimeValue amTimeValue::Now() {
  timeval now{};
  gettimeofday(&now, nullptr);
  return amTimeValue(now.tv_sec, now.tv_usec);
}
