// The repeating proactor timer.
#include "Common/amACEFramework/amScheduledTimer.h"

#include "Common/amACEFramework/amProactor.h"
#include "family/qelplatform/Tracer.h"

amScheduledTimer::amScheduledTimer() : m_nTimerID(INVALID_TIMER_ID), m_nInterval(300) {}

amScheduledTimer::~amScheduledTimer() {
  CancelTimer();
  DetachProxy();
}

void amScheduledTimer::handle_timer(int32_t timerId, const amTimeValue& time, const void* act) {
  // An expiry that was under way when the timer was cancelled or scheduled anew no longer counts.
  if (timerId != m_nTimerID.load()) return;
  handle_time_out(time, act);
}

void amScheduledTimer::handle_time_out(const amTimeValue&, const void*) { OnTimer(); }

uint32_t amScheduledTimer::PeriodSeconds(uint32_t interval) {
  constexpr double kSecondsPerDay = 86400.0;
  constexpr double kHalfSecondInDays = 5.787037037037037e-6;
  const double days = static_cast<double>(interval) / kSecondsPerDay;
  return static_cast<uint32_t>((days + kHalfSecondInDays) * kSecondsPerDay);
}

void amScheduledTimer::Schedule() {
  amProactor* proactor = amProactor::instance();
  const int32_t pending = m_nTimerID.exchange(INVALID_TIMER_ID);
  if (pending != INVALID_TIMER_ID) proactor->cancel_timer(pending, nullptr, 1);
  const amTimeValue period(PeriodSeconds(m_nInterval));
  // Under the upcall lock, so that the first tick cannot come before its id is known.
  std::lock_guard<std::recursive_mutex> guard(proxy()->Mutex());
  m_nTimerID = proactor->schedule_repeating_timer(*this, nullptr, period);
  if (m_nTimerID == INVALID_TIMER_ID) Tracer::Assert("m_nTimerID != INVALID_TIMER_ID", __FILE__, __LINE__);
}

int amScheduledTimer::CancelTimer() {
  const int32_t pending = m_nTimerID.exchange(INVALID_TIMER_ID);
  if (pending == INVALID_TIMER_ID) return -1;
  const int result = amProactor::instance()->cancel_timer(pending, nullptr, 1);
  // A tick already running on another thread ends before we return.
  std::lock_guard<std::recursive_mutex> guard(proxy()->Mutex());
  return result;
}
