// Event 504: an engine component update failed, and why. Requeued when sending fails.
#pragma once

#include <cstdint>
#include <string>

#include "dashboardevents/MessageBase.h"

class NerovanUpdateFail : public MessageBase {
 public:
  static constexpr int32_t EVENT_ID = 504;
  // Passed through as its integer value; the updater names the values.
  enum Component : int32_t {};

  NerovanUpdateFail(Component component, const std::string& reason);
};
