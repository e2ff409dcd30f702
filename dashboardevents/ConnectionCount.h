// Event 102: the connections of the last report period (milliseconds), denied and accepted.
#pragma once

#include <cstdint>

#include "dashboardevents/MessageBase.h"

class ConnectionCount : public MessageBase {
 public:
  static constexpr int32_t EVENT_ID = 102;

  ConnectionCount(int32_t period, int32_t denied, int32_t accepted);
};
