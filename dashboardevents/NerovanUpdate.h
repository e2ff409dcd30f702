// Event 503: an engine component was updated to a new version. Requeued when sending fails.
#pragma once

#include <cstdint>
#include <string>

#include "dashboardevents/MessageBase.h"

class NerovanUpdate : public MessageBase {
 public:
  static constexpr int32_t EVENT_ID = 503;
  // Passed through as its integer value; the updater names the values.
  enum Component : int32_t {};

  NerovanUpdate(Component component, const std::string& version);
};
