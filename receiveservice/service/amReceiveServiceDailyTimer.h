// The control thread's daily timer: empties the failed-address list.
#pragma once

#include "receiveservice/service/amDailyTimer.h"

class amReceiveServiceDailyTimer : public amDailyTimer {
 public:
  ~amReceiveServiceDailyTimer() override;
  void OnTimer() override;
};
