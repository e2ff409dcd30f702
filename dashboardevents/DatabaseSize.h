// Event 403: the size of the configuration database.
#pragma once

#include <cstdint>

#include "dashboardevents/MessageBase.h"

class DatabaseSize : public MessageBase {
 public:
  static constexpr int32_t EVENT_ID = 403;

  explicit DatabaseSize(int32_t size);
};
