// Event 202: one message filtered by the rules service, with its disposition, whether it was isolated and
// the queue it went to. "Number" is always 1 so that the dashboard can add events up.
#pragma once

#include <cstdint>
#include <string>

#include "dashboardevents/MessageBase.h"

class FilteringEvent : public MessageBase {
 public:
  static constexpr int32_t EVENT_ID = 202;
  // Passed through as its integer value; the rules service names the values.
  enum Disposition : int32_t {};

  FilteringEvent(Disposition disposition, bool isolated, const std::string& queue);
};
