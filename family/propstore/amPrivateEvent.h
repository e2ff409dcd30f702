// An event of this process only, manual-reset unless asked otherwise, initially not signalled.
#pragma once

#include "family/propstore/amEvent.h"

class amPrivateEvent : public amEvent {
 public:
  explicit amPrivateEvent(BOOL bManualReset = TRUE, BOOL bInitialState = FALSE);
};
