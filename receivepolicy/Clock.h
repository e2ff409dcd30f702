// The connection guard's time source: seconds since 1970. Tests hand the guard a clock of their own to
// step through the DoS and DHA windows.
#pragma once

#include <cstdint>

class Clock {
 public:
  Clock() = default;
  // Guards delete the clock they own through this base.
  virtual ~Clock();
  Clock(const Clock&) = delete;
  Clock& operator=(const Clock&) = delete;

  virtual int64_t getTime() const;
};
