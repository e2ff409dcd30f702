// Work a completion defers to its own loop: it runs once the thread's outermost completion ends (never
// inside it), in the order deferred, on the loop's thread; past the per-completion budget the rest still
// runs, through the loop. A thread that runs no loop, or another loop, cannot defer.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "Common/amACEFramework/amCompletionScope.h"
#include "Common/amACEFramework/tests/FrameworkTestSupport.h"

namespace {

TEST(CompletionScope, DeferredWorkRunsAfterTheOutermostCompletionInOrderOnTheLoop) {
  fwtest::RunningProactor proactor(1);
  std::function<void()> outside = [] {};
  {
    amCompletionScope scope;
    EXPECT_FALSE(amCompletionScope::Defer(0, outside)) << "a thread that runs no loop deferred work";
  }

  constexpr int kJobs = amCompletionScope::kMaxRunPerScope + 3;
  std::mutex mutex;
  std::vector<int> ran;
  std::vector<std::thread::id> threads;
  std::thread::id loopThread;
  size_t ranInside = 0;
  size_t ranRightAfter = 0;
  bool otherLoopRefused = false;
  std::atomic<bool> done{false};
  auto record = [&](int index) {
    std::lock_guard<std::mutex> guard(mutex);
    ran.push_back(index);
    threads.push_back(std::this_thread::get_id());
  };
  amProactor::instance()->post(0, [&] {
    loopThread = std::this_thread::get_id();
    {
      amCompletionScope outer;
      {
        amCompletionScope inner;
        for (int i = 0; i < kJobs; ++i) {
          std::function<void()> job = [&, i] {
            record(i);
            if (i == 0) {
              // Deferred from deferred work: joins the queue behind the others.
              std::function<void()> later = [&] { record(100); };
              EXPECT_TRUE(amCompletionScope::Defer(0, later));
            }
          };
          ASSERT_TRUE(amCompletionScope::Defer(0, job));
        }
        std::function<void()> elsewhere = [] {};
        otherLoopRefused = !amCompletionScope::Defer(1, elsewhere);
      }
      std::lock_guard<std::mutex> guard(mutex);
      ranInside = ran.size();
    }
    {
      std::lock_guard<std::mutex> guard(mutex);
      ranRightAfter = ran.size();
    }
    done = true;
  });
  ASSERT_TRUE(fwtest::WaitUntil([&] {
    std::lock_guard<std::mutex> guard(mutex);
    return done && ran.size() == kJobs + 1;
  }));
  std::lock_guard<std::mutex> guard(mutex);
  EXPECT_EQ(ranInside, 0u) << "deferred work ran inside the completion";
  EXPECT_EQ(ranRightAfter, static_cast<size_t>(amCompletionScope::kMaxRunPerScope));
  EXPECT_TRUE(otherLoopRefused);
  std::vector<int> expected;
  for (int i = 0; i < kJobs; ++i) expected.push_back(i);
  expected.push_back(100);
  EXPECT_EQ(ran, expected);
  for (const std::thread::id& id : threads) EXPECT_EQ(id, loopThread);
}

}  // namespace
