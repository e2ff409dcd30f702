// Event 301: the send service's pending, retrying and dead messages.
#pragma once

#include <cstdint>

#include "dashboardevents/MessageBase.h"

class SendCount : public MessageBase {
 public:
  static constexpr int32_t EVENT_ID = 301;

  SendCount(int32_t pending, int32_t retrying, int32_t dead);
};
