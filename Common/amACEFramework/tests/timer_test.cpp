// The repeating scheduled timer: period handling, rescheduling, cancelling, ticks and destruction.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>

#include "Common/amACEFramework/amScheduledTimer.h"
#include "Common/amACEFramework/tests/FrameworkTestSupport.h"

namespace {

using namespace std::chrono_literals;

// Counts its ticks in a counter that outlives it; a tick can be held until released.
class CountingTimer : public amScheduledTimer {
 public:
  // The counter lives outside the timer, so it can still be read after the timer is destroyed.
  explicit CountingTimer(std::atomic<int>& ticks) : m_Ticks(ticks) {}
  ~CountingTimer() override { CancelTimer(); }

  // The first tick records its time. When m_pHold is set, the tick raises m_bInTick and then
  // blocks until the test fulfils the promise, which keeps a tick running while the timer is
  // destroyed.
  void OnTimer() override {
    if (++m_Ticks == 1) m_FirstTick = std::chrono::steady_clock::now();
    if (m_pHold != nullptr) {
      m_bInTick = true;
      m_pHold->wait();
    }
  }

  // When set, this must outlive every tick, since OnTimer waits on it.
  std::shared_future<void>* m_pHold = nullptr;
  std::atomic<bool> m_bInTick{false};
  std::chrono::steady_clock::time_point m_FirstTick{};

 private:
  std::atomic<int>& m_Ticks;
};

class ScheduledTimerTest : public ::testing::Test {
 protected:
  fwtest::RunningProactor m_Proactor{2};
  std::atomic<int> m_Ticks{0};
};

// The period the proactor holds for a timer id, or 0 when it holds none.
int64_t ArmedPeriod(int32_t timerId) {
  amTimeValue period;
  return amProactor::instance()->timer_interval(timerId, period) ? period.sec() : 0;
}

struct ScheduleCase {
  const char* name;
  uint32_t intervalBefore;  // 0: SetInterval is not called before the first Schedule
  int schedules;            // Schedule calls before the check
  uint32_t intervalAfter;   // 0: not called after scheduling
  int64_t expectedPeriod;
};

// Each case arms a fresh timer and checks the period the proactor holds. The default period is 300
// seconds. SetInterval on an armed timer takes effect only at the next Schedule. A second Schedule
// replaces the first timer, so the count rises by exactly one and the first id is no longer held.
TEST_F(ScheduledTimerTest, ArmingTable) {
  const ScheduleCase cases[] = {
      {"a new timer fires every 300 seconds", 0, 1, 0, 300},
      {"SetInterval before Schedule is used", 7, 1, 0, 7},
      {"SetInterval on an armed timer keeps the old period", 2, 1, 5, 2},
      {"Schedule twice leaves one timer", 2, 2, 0, 2},
  };
  for (const ScheduleCase& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t timersBefore = amProactor::instance()->timer_count();
    CountingTimer timer(m_Ticks);
    EXPECT_EQ(timer.GetTimerId(), amScheduledTimer::INVALID_TIMER_ID);
    if (c.intervalBefore != 0) timer.SetInterval(c.intervalBefore);
    int32_t firstId = amScheduledTimer::INVALID_TIMER_ID;
    for (int i = 0; i < c.schedules; ++i) {
      timer.Schedule();
      if (i == 0) firstId = timer.GetTimerId();
    }
    if (c.intervalAfter != 0) timer.SetInterval(c.intervalAfter);
    EXPECT_EQ(ArmedPeriod(timer.GetTimerId()), c.expectedPeriod);
    EXPECT_EQ(amProactor::instance()->timer_count(), timersBefore + 1);
    if (c.schedules > 1) {
      EXPECT_EQ(ArmedPeriod(firstId), 0) << "the first timer is still armed";
    }
    if (c.intervalAfter != 0) {
      timer.Schedule();
      EXPECT_EQ(ArmedPeriod(timer.GetTimerId()), c.intervalAfter) << "the next Schedule takes the new period";
    }
    // CancelTimer returns 1 for a pending timer and -1 for one with nothing armed, and the
    // proactor's timer count returns to its baseline.
    EXPECT_EQ(timer.CancelTimer(), 1);
    EXPECT_EQ(timer.CancelTimer(), -1) << "cancelling an idle timer";
    EXPECT_EQ(amProactor::instance()->timer_count(), timersBefore);
  }
  // Every period in the table is at least 2 seconds and is cancelled at once, so no tick may have
  // come.
  EXPECT_EQ(m_Ticks.load(), 0);
}

TEST_F(ScheduledTimerTest, FirstTickComesOnePeriodAfterSchedule) {
  CountingTimer timer(m_Ticks);
  timer.SetInterval(1);
  const auto scheduled = std::chrono::steady_clock::now();
  timer.Schedule();
  // Waiting for a second tick proves the timer repeats. The 990 ms bound allows 10 ms of clock
  // slack on the 1-second period.
  ASSERT_TRUE(fwtest::WaitUntil([&] { return m_Ticks.load() >= 2; }, 20s)) << "the timer does not repeat";
  EXPECT_GE(timer.m_FirstTick - scheduled, 990ms);
}

// A period of 0 seconds (a registry value set to 0) is no repeating period: the proactor fires the timer once,
// at once, and the timer keeps its id until it is cancelled.
TEST_F(ScheduledTimerTest, ZeroPeriodTicksOnceAtOnce) {
  // With period 0 the timer fires once. The proactor then drops it, and the timer count returns to
  // the baseline. The timer still holds its id, so the first CancelTimer returns 0 and the second
  // returns -1.
  const size_t timersBefore = amProactor::instance()->timer_count();
  CountingTimer timer(m_Ticks);
  timer.SetInterval(0);
  timer.Schedule();
  ASSERT_NE(timer.GetTimerId(), amScheduledTimer::INVALID_TIMER_ID) << "a zero period left the timer unarmed";
  ASSERT_TRUE(fwtest::WaitUntil([&] { return m_Ticks.load() >= 1; }, 20s)) << "no tick came";
  ASSERT_TRUE(fwtest::WaitUntil([&] { return amProactor::instance()->timer_count() == timersBefore; }, 20s));
  EXPECT_EQ(m_Ticks.load(), 1) << "a zero period repeated";
  EXPECT_EQ(timer.CancelTimer(), 0) << "the expired timer was still pending";
  EXPECT_EQ(timer.CancelTimer(), -1);
}

// The destructor cancels the timer: the count drops at once, and 1.5 s, which is past the 1-second
// period, passes without a tick.
TEST_F(ScheduledTimerTest, DestroyedTimerNeverTicks) {
  const size_t timersBefore = amProactor::instance()->timer_count();
  {
    CountingTimer timer(m_Ticks);
    timer.SetInterval(1);
    timer.Schedule();
  }
  EXPECT_EQ(amProactor::instance()->timer_count(), timersBefore);
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(m_Ticks.load(), 0);
}

// The first tick is held inside OnTimer. The unique_ptr is reset on another thread because the
// destructor is expected to block. The 300 ms timeout shows that it waits for the running tick,
// and the release lets it finish. After a further 1.5 s the count is still 1, so no tick followed
// the cancel.
TEST_F(ScheduledTimerTest, DestructionWaitsForARunningTick) {
  std::promise<void> release;
  std::shared_future<void> hold = release.get_future().share();
  auto timer = std::make_unique<CountingTimer>(m_Ticks);
  timer->m_pHold = &hold;
  timer->SetInterval(1);
  timer->Schedule();
  ASSERT_TRUE(fwtest::WaitUntil([&] { return timer->m_bInTick.load(); }, 20s));
  std::future<void> destroyed = std::async(std::launch::async, [&] { timer.reset(); });
  EXPECT_EQ(destroyed.wait_for(300ms), std::future_status::timeout) << "destroyed while its tick still runs";
  release.set_value();
  ASSERT_EQ(destroyed.wait_for(20s), std::future_status::ready);
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(m_Ticks.load(), 1);
}

// One-shot proactor timers as sessions use them: a reset moves the expiry later and keeps the id.
class ExpiryRecorder : public amHandler {
 public:
  ~ExpiryRecorder() override { DetachProxy(); }
  // m_bFired is stored last. A test that sees it set also sees m_pAct and m_Fired, which are not
  // atomic.
  void handle_timer(int32_t timerId, const amTimeValue&, const void* act) override {
    m_nTimerId = timerId;
    m_pAct = act;
    m_Fired = std::chrono::steady_clock::now();
    ++m_nFires;
    m_bFired = true;
  }
  std::atomic<bool> m_bFired{false};
  std::atomic<int> m_nFires{0};
  std::atomic<int32_t> m_nTimerId{-1};
  const void* m_pAct = nullptr;
  std::chrono::steady_clock::time_point m_Fired{};
};

// A one-shot timer set for 1 s and reset to 2 s fires after about 2 s (10 ms slack), under the
// same id and with the same act. Once it has fired, reset_timer returns -1 and cancel_timer
// returns 0. A repeating timer cannot be reset; cancel_timer on the handler cancels it and returns
// 1.
TEST_F(ScheduledTimerTest, ResetOneShotTimerFiresLaterUnderItsId) {
  ExpiryRecorder recorder;
  amProactor* proactor = amProactor::instance();
  const int act = 0;
  const auto scheduled = std::chrono::steady_clock::now();
  const int32_t id = proactor->schedule_timer(recorder, &act, amTimeValue(1));
  ASSERT_GE(id, 0);
  EXPECT_EQ(proactor->reset_timer(id, amTimeValue(2)), 0);
  ASSERT_TRUE(fwtest::WaitUntil([&] { return recorder.m_bFired.load(); }, 20s));
  EXPECT_GE(recorder.m_Fired - scheduled, 1990ms);
  EXPECT_EQ(recorder.m_nTimerId.load(), id);
  EXPECT_EQ(recorder.m_pAct, &act);
  EXPECT_EQ(proactor->reset_timer(id, amTimeValue(1)), -1) << "an expired one-shot timer is not pending";
  EXPECT_EQ(proactor->cancel_timer(id), 0);

  const int32_t repeating = proactor->schedule_repeating_timer(recorder, nullptr, amTimeValue(60));
  EXPECT_EQ(proactor->reset_timer(repeating, amTimeValue(1)), -1) << "repeating timers are not reset";
  EXPECT_EQ(proactor->cancel_timer(recorder), 1);
}

// A session's timer is cancelled when it ends and the next one's armed: the new timer fires at its own time
// under its own id whether or not it can take over the wait of the cancelled one, which never fires.
TEST_F(ScheduledTimerTest, TimerAfterACancelledOneFiresAtItsOwnTime) {
  struct Case {
    int32_t cancelledSeconds;
    int32_t seconds;
  };
  // One case cancels a shorter timer, 1 s, before a longer one, 2 s. The other cancels a longer
  // one, 300 s, before a shorter one, 1 s. In both, the new timer must fire once, under its own
  // id, no earlier than its own period less 10 ms.
  for (const Case c : {Case{1, 2}, Case{300, 1}}) {
    ExpiryRecorder recorder;
    amProactor* proactor = amProactor::instance();
    const int32_t cancelled = proactor->schedule_timer(recorder, nullptr, amTimeValue(c.cancelledSeconds));
    ASSERT_EQ(proactor->cancel_timer(cancelled), 1);
    const auto scheduled = std::chrono::steady_clock::now();
    const int32_t id = proactor->schedule_timer(recorder, nullptr, amTimeValue(c.seconds));
    ASSERT_GE(id, 0);
    ASSERT_TRUE(fwtest::WaitUntil([&] { return recorder.m_bFired.load(); }, 20s)) << c.cancelledSeconds;
    EXPECT_GE(recorder.m_Fired - scheduled, std::chrono::seconds(c.seconds) - 10ms) << c.cancelledSeconds;
    EXPECT_EQ(recorder.m_nTimerId.load(), id) << c.cancelledSeconds;
    EXPECT_EQ(recorder.m_nFires.load(), 1) << c.cancelledSeconds;
  }
}

TEST(ScheduledTimerPeriod, DaySpanRoundTripKeepsWholeSeconds) {
  // The values run from 0 through one day (86400) and beyond, up to 4000000000. Each must come
  // back unchanged.
  for (uint32_t seconds : {0u, 1u, 5u, 30u, 300u, 3600u, 86399u, 86400u, 104400u, 4000000000u}) {
    EXPECT_EQ(amScheduledTimer::PeriodSeconds(seconds), seconds) << seconds;
  }
}

}  // namespace
