// Event 505: a scheduled task succeeded. Requeued when sending fails.
#pragma once

#include <cstdint>

#include "dashboardevents/MessageBase.h"
#include "dashboardevents/ScheduledTaskFailed.h"

class ScheduledTaskSuccessful : public MessageBase {
 public:
  static constexpr int32_t EVENT_ID = 505;

  explicit ScheduledTaskSuccessful(const ScheduledTaskFailed::TaskType& task);
};
