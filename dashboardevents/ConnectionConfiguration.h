// Event 101: whether the receive service uses the reputation service. Requeued when sending fails.
#pragma once

#include <cstdint>

#include "dashboardevents/MessageBase.h"

class ConnectionConfiguration : public MessageBase {
 public:
  static constexpr int32_t EVENT_ID = 101;

  explicit ConnectionConfiguration(bool reputation);
};
