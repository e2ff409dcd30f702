// Event 203: which filtering engines the rules service has enabled and whether they report errors.
// Requeued when sending fails.
#pragma once

#include <cstdint>

#include "dashboardevents/MessageBase.h"

class RulesConfiguration : public MessageBase {
 public:
  static constexpr int32_t EVENT_ID = 203;

  RulesConfiguration(bool kelmEnabled, bool kelmError, bool urlEnabled, bool urlError, bool complianceEnabled,
                     bool complianceError, bool trombyEnabled, bool trombyConfigured);
};
