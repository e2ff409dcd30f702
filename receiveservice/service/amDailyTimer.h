// A one-shot proactor timer that re-arms itself after each firing and calls OnTimer: the receive service's
// daily work runs on it.
#pragma once

#include <atomic>
#include <cstdint>

#include "Common/amACEFramework/amACE_Service_Handler.h"

class amDailyTimer : public amACE_Service_Handler {
 public:
  // Time-outs carry this token; any other is ignored.
  static constexpr uintptr_t kCompletionToken = 0x18C1D99E;
  // One day and five hours between firings.
  static constexpr uint32_t kDelaySeconds = 104400;

  amDailyTimer();
  ~amDailyTimer() override;

  void handle_time_out(const amTimeValue& time, const void* act) override;
  virtual void OnTimer() = 0;

  // Cancels any pending timer and arms the next one-shot time-out.
  void Schedule();
  void Cancel();
  int32_t GetTimerId() const { return m_nTimerID.load(); }

 protected:
  // The delay Schedule arms with; tests shorten it.
  virtual uint32_t GetDelaySeconds() const { return kDelaySeconds; }

 private:
  std::atomic<int32_t> m_nTimerID;
};
