// Reports to the dashboard, every period, how many connections were accepted and denied since the last
// report.
#pragma once

#include <cstdint>
#include <mutex>

#include "Common/amACEFramework/amScheduledTimer.h"

class ConnectionCount;

class ConnectionCountTimer : public amScheduledTimer {
 public:
  ConnectionCountTimer();
  ~ConnectionCountTimer() override;
  void OnTimer() override;

  // The event of one tick, built from the counters now; owned by the caller.
  ConnectionCount* MakeReport();

 private:
  int32_t m_nLastTotal;
  int32_t m_nLastDenied;
  int32_t m_nLastAccepted;
  std::mutex m_Mutex;
};
