// The service threads: the thread wrapper, the worker pool and the control thread's start, pause, resume
// and stop.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <vector>

#include "Common/amACEFramework/amBaseThread.h"
#include "Common/amACEFramework/amScheduledTimer.h"
#include "Common/amACEFramework/amServiceControlThread.h"
#include "Common/amACEFramework/amServiceWorkerThreadPool.h"
#include "Common/amACEFramework/amThreadManager.h"
#include "Common/amACEFramework/tests/FrameworkTestSupport.h"
#include "family/propstore/amPrivateEvent.h"
#include "platform/com/ComApi.h"
#include "platform/com/tests/testserver/ITestCalc.h"
#include "tests/harness/ChildProcess.h"

namespace {

using namespace std::chrono_literals;

// Run is called once on each thread that Start creates, so the counter is atomic. The destructor
// waits so that no thread outlives the object.
class CountingThread : public amBaseThread {
 public:
  ~CountingThread() override { Wait(); }
  int Run() override {
    ++m_nRuns;
    return 0;
  }
  std::atomic<int> m_nRuns{0};
};

TEST(BaseThread, StartRunsEachThreadOnceAndWaitJoinsThem) {
  // The thread manager's count gives a baseline to show that Wait removes the joined threads from
  // it.
  const size_t threadsBefore = amThreadManager::instance().count_threads();
  CountingThread thread;
  // Start(0) starts nothing and fails, and Wait with nothing started returns false.
  EXPECT_FALSE(thread.Start(0));
  EXPECT_FALSE(thread.Wait()) << "nothing to wait for";
  ASSERT_TRUE(thread.Start(3));
  EXPECT_TRUE(thread.IsRunning());
  // Start refuses while threads are still counted, even after their Run has returned; only Wait
  // resets the count.
  EXPECT_FALSE(thread.Start(1)) << "threads are still counted";
  EXPECT_FALSE(thread.Suspend());
  EXPECT_TRUE(thread.Wait());
  EXPECT_EQ(thread.m_nRuns.load(), 3);
  EXPECT_FALSE(thread.IsRunning());
  EXPECT_EQ(thread.GetThreadCount(), 0);
  EXPECT_EQ(amThreadManager::instance().count_threads(), threadsBefore);
  // After a Wait the object can start again: 3 earlier runs plus 1 new one give 4.
  ASSERT_TRUE(thread.Start(1)) << "a waited thread starts again";
  EXPECT_TRUE(thread.Wait());
  EXPECT_EQ(thread.m_nRuns.load(), 4);
}

// A pool is active only with at least one thread and a proactor. Without a proactor its threads
// return at once, and wait still returns 0.
TEST(WorkerPool, ActivationNeedsThreadsAndAProactor) {
  amServiceWorkerThreadPool none(0, amProactor::instance());
  EXPECT_FALSE(none.IsActive());
  amServiceWorkerThreadPool noProactor(2, nullptr);  // its threads return at once
  EXPECT_FALSE(noProactor.IsActive());
  EXPECT_EQ(noProactor.wait(), 0);
}

// Records the stop record, and schedules a timer to prove the loop runs.
class TestControlThread : public amServiceControlThread {
 public:
  // Each Stop passes its message id here; the control-thread test expects one record per Stop.
  void LogPoolStopped(DWORD messageId) override { m_StopRecords.push_back(messageId); }
  std::vector<DWORD> m_StopRecords;
};

// The destructor cancels the timer so that the proactor holds no timer for an object that is gone.
class TickTimer : public amScheduledTimer {
 public:
  ~TickTimer() override { CancelTimer(); }
  void OnTimer() override { ++m_nTicks; }
  std::atomic<int> m_nTicks{0};
};

// Completions create COM objects on the worker that runs them (the classifier, for one).
TEST(WorkerPool, EachWorkerCreatesRegisteredObjectsOnItsOwnThread) {
  // The test COM server must be registered with AMREGSVR before CoCreateInstance can find it. A
  // non-zero exit, or no exit within 30 seconds, fails the test and prints the tool's output.
  harness::SpawnOptions regsvr;
  regsvr.argv = {AMREGSVR, AMCOM_TEST_SERVER};
  std::string output;
  ASSERT_EQ(harness::RunProgram(regsvr, output, std::chrono::seconds(30)), 0) << output;

  constexpr int32_t kWorkers = 2;
  fwtest::RunningProactor running(kWorkers);
  ASSERT_TRUE(running.IsActive());
  std::atomic<int> done{0};
  // The slots are seeded with E_FAIL and 0, so a job that never ran shows up as a failure.
  HRESULT created[kWorkers] = {E_FAIL, E_FAIL};
  LONG sums[kWorkers] = {0, 0};
  std::thread::id threads[kWorkers];
  for (int32_t loop = 0; loop < kWorkers; ++loop) {
    // One job is posted to each loop by index; the checks below expect each job to run on a
    // different thread, and never on the test thread.
    amProactor::instance()->post(loop, [&, loop] {
      threads[loop] = std::this_thread::get_id();
      ITestCalc* calc = nullptr;
      created[loop] = CoCreateInstance(CLSID_TestCalc, nullptr, CLSCTX_INPROC_SERVER, IID_ITestCalc,
                                       reinterpret_cast<void**>(&calc));
      if (calc != nullptr) {
        // Add(loop, 40) must give 40 + loop, for example 41 on loop 1.
        calc->Add(loop, 40, &sums[loop]);
        calc->Release();
      }
      ++done;
    });
  }
  // done is incremented last in each job, so once it reaches kWorkers every slot has been written.
  ASSERT_TRUE(fwtest::WaitUntil([&] { return done.load() == kWorkers; }));
  for (int32_t loop = 0; loop < kWorkers; ++loop) {
    SCOPED_TRACE(loop);
    EXPECT_EQ(created[loop], S_OK);
    EXPECT_EQ(sums[loop], 40 + loop);
    EXPECT_NE(threads[loop], std::this_thread::get_id());
  }
  EXPECT_NE(threads[0], threads[1]) << "each loop has its own worker";
}

TEST(ControlThread, StartPauseResumeStopAndStartAgain) {
  const size_t threadsBefore = amThreadManager::instance().count_threads();
  TestControlThread control;
  // Stop and Pause both fail on a thread that was never started.
  EXPECT_FALSE(control.Stop(1)) << "stopping a thread that never started";
  EXPECT_FALSE(control.Pause());

  // Two rounds on the same object show that a stopped service starts again cleanly.
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round == 1 ? "first start" : "second start");
    ASSERT_TRUE(control.Start(3));
    EXPECT_TRUE(control.IsRunning());
    EXPECT_FALSE(control.IsPaused());
    EXPECT_FALSE(control.Start(2)) << "a second Start while running";
    // Workers start asynchronously, hence the wait on the process-wide worker count.
    ASSERT_TRUE(fwtest::WaitUntil([] { return amServiceWorkerThreadPool::GetWorkerThreadCount() == 3; }));
    // The thread manager counts only the control thread, although three workers are running.
    EXPECT_EQ(amThreadManager::instance().count_threads(), threadsBefore + 1) << "one control thread";

    EXPECT_FALSE(control.Resume()) << "resuming a thread that is not paused";
    EXPECT_TRUE(control.Pause());
    EXPECT_FALSE(control.Pause()) << "pausing twice";
    EXPECT_TRUE(control.IsPaused());
    EXPECT_TRUE(control.Resume());
    EXPECT_FALSE(control.IsPaused());

    // Completions run while the service runs.
    TickTimer timer;
    // A 1-second timer that ticks shows that the resumed service still runs completions.
    timer.SetInterval(1);
    timer.Schedule();
    EXPECT_TRUE(fwtest::WaitUntil([&] { return timer.m_nTicks.load() > 0; }));

    // Stop joins every thread, drops the pool and closes the proactor together with its timers.
    // The timer object still holds its id, so its CancelTimer returns 0: not pending, but not idle
    // either.
    ASSERT_TRUE(control.Stop(0x40000101));
    EXPECT_FALSE(control.IsRunning());
    EXPECT_FALSE(control.IsPaused());
    EXPECT_EQ(amServiceWorkerThreadPool::GetWorkerThreadCount(), 0);
    EXPECT_EQ(amThreadManager::instance().count_threads(), threadsBefore) << "Stop joins every thread";
    EXPECT_EQ(control.GetWorkerPool(), nullptr);
    // The proactor was closed with its timers: the one left armed is gone.
    EXPECT_EQ(amProactor::instance()->timer_count(), 0u);
    EXPECT_EQ(timer.CancelTimer(), 0);
  }
  EXPECT_EQ(control.m_StopRecords, (std::vector<DWORD>{0x40000101, 0x40000101}));
}

// A start that fails because the pool has no threads must not leave the control thread registered,
// and it must not block a later start.
TEST(ControlThread, FailedStartLeavesNothingRunning) {
  const size_t threadsBefore = amThreadManager::instance().count_threads();
  TestControlThread control;
  EXPECT_FALSE(control.Start(0)) << "a pool without threads";
  EXPECT_FALSE(control.IsRunning());
  EXPECT_EQ(amThreadManager::instance().count_threads(), threadsBefore) << "the control thread was left behind";
  ASSERT_TRUE(control.Start(1)) << "a start after a failed one";
  EXPECT_TRUE(control.Stop(0));
}

TEST(ControlThread, OnlyItsOwnEventsAreKnown) {
  TestControlThread control;
  // handle_signal returns 0 for a null handle and -1 for an event the control thread does not own.
  EXPECT_EQ(control.handle_signal(nullptr), 0);
  amSmartPointer<amEvent> stranger(new amPrivateEvent());
  EXPECT_EQ(control.handle_signal(stranger->GetHandle()), -1);
}

// Leaving the scope without calling Stop must still join the control thread and every worker.
TEST(ControlThread, DestructionStopsARunningService) {
  const size_t threadsBefore = amThreadManager::instance().count_threads();
  {
    TestControlThread control;
    ASSERT_TRUE(control.Start(2));
  }
  EXPECT_EQ(amThreadManager::instance().count_threads(), threadsBefore);
  EXPECT_EQ(amServiceWorkerThreadPool::GetWorkerThreadCount(), 0);
}

}  // namespace
