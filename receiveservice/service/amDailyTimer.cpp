// The self re-arming one-shot timer of the daily work.
#include "receiveservice/service/amDailyTimer.h"

#include "Common/amACEFramework/amProactor.h"
#include "Common/amACEFramework/amTimeValue.h"
#include "family/qelplatform/Tracer.h"

namespace {
// The token constant is passed as the act pointer, so handle_time_out can tell this timer's
// time-outs from any others.
const void* Token() { return reinterpret_cast<const void*>(amDailyTimer::kCompletionToken); }
}  // namespace

amDailyTimer::amDailyTimer() : m_nTimerID(-1) {}

amDailyTimer::~amDailyTimer() {
  Cancel();
  DetachProxy();
}

void amDailyTimer::Cancel() {
  // The exchange hands the id to only one caller, so two concurrent Cancels cannot both cancel it.
  int32_t id = m_nTimerID.exchange(-1);
  if (id != -1) amProactor::instance()->cancel_timer(id, nullptr, 1);
}

// Cancelling first means at most one time-out is ever pending. A failed schedule leaves the id at
// -1 and is only traced.
void amDailyTimer::Schedule() {
  Cancel();
  amTimeValue delay(static_cast<time_t>(GetDelaySeconds()));
  int32_t id = amProactor::instance()->schedule_timer(*this, Token(), delay);
  m_nTimerID.store(id);
  if (id == -1)
    Tracer::TraceError("ASSERT(%s) false at %s:%d", "m_nTimerID != INVALID_TIMER_ID", ".\\amDailyTimer", 60);
}

void amDailyTimer::handle_time_out(const amTimeValue& /*time*/, const void* act) {
  if (act != Token()) return;
  // Clearing the id before OnTimer keeps the Cancel inside Schedule from cancelling a timer that
  // has already fired. The next firing then comes 104400 seconds, or 29 hours, later by default.
  m_nTimerID.store(-1);  // the one-shot has fired
  OnTimer();
  Schedule();
}
