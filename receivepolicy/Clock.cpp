// The system clock; see Clock.h.
#include "receivepolicy/Clock.h"

#include <ctime>

Clock::~Clock() = default;

int64_t Clock::getTime() const { return static_cast<int64_t>(std::time(nullptr)); }
