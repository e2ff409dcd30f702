// Every 30 seconds: releases peers whose denial-of-service or directory-harvest deny period has ended and
// logs each, refreshes the directory cache when harvest detection is on, and refreshes the sender
// authentication DNS cache.
#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "Common/amACEFramework/amScheduledTimer.h"

class amMaliciousIPUpdateTimer : public amScheduledTimer {
 public:
  ~amMaliciousIPUpdateTimer() override;
  void OnTimer() override;

  // The work of one tick at `now` (seconds since 1970); the released addresses in release order.
  std::list<std::wstring> ReleaseExpired(int64_t now);
};
