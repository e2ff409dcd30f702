// Event 201: the size of the rules service's in-folder.
#pragma once

#include <cstdint>

#include "dashboardevents/MessageBase.h"

class InFolderSize : public MessageBase {
 public:
  static constexpr int32_t EVENT_ID = 201;

  explicit InFolderSize(int32_t size);
};
