// Event 501: a scheduled task failed, why, and when it runs next. Requeued when sending fails.
#pragma once

#include <cstdint>
#include <string>

#include "dashboardevents/MessageBase.h"

class ScheduledTaskFailed : public MessageBase {
 public:
  static constexpr int32_t EVENT_ID = 501;
  // Passed through as its integer value; the scheduler names the values.
  enum TaskType : int32_t {};

  ScheduledTaskFailed(const TaskType& task, const std::string& reason, const std::string& next);
};
