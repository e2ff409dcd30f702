// The repeating timer of the framework. A subclass supplies OnTimer; Schedule arms the timer on the
// process's proactor with its period (300 seconds unless SetInterval said otherwise) and the ticks run on
// the proactor's worker threads until CancelTimer or destruction. Ticks of one timer never overlap, and a
// tick of a timer that has been cancelled or scheduled anew is dropped.
#pragma once

#include <atomic>
#include <cstdint>

#include "Common/amACEFramework/amACE_Service_Handler.h"

class amScheduledTimer : public amACE_Service_Handler {
 public:
  static constexpr int32_t INVALID_TIMER_ID = -1;

  amScheduledTimer();
  // Cancels a pending timer. A subclass with state of its own calls CancelTimer in its destructor, so that
  // no tick runs while that state goes.
  ~amScheduledTimer() override;

  void handle_timer(int32_t timerId, const amTimeValue& time, const void* act) override;
  void handle_time_out(const amTimeValue& time, const void* act) override;
  virtual void OnTimer() = 0;

  // The period in seconds; takes effect at the next Schedule.
  void SetInterval(uint32_t seconds) { m_nInterval = seconds; }
  uint32_t GetInterval() const { return m_nInterval; }
  // Cancels a pending timer, then arms a repeating one whose first tick comes one period from now. A period
  // of 0 ticks once, at once.
  void Schedule();
  // The proactor's result for a pending timer (1, or 0 when its last tick was already under way), or -1
  // when none was pending. Returns after a tick running on another thread has ended; after it no tick
  // starts.
  int CancelTimer();
  int32_t GetTimerId() const { return m_nTimerID.load(); }

  // The whole seconds of a period held as a day span and converted back with half-second rounding.
  static uint32_t PeriodSeconds(uint32_t interval);

 private:
  std::atomic<int32_t> m_nTimerID;  // read by the ticks on the worker threads
  uint32_t m_nInterval;
};
