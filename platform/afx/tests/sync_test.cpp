// CCriticalSection and CSingleLock: recursion, ownership, try-locks and mutual exclusion between threads.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/afx/CCriticalSection.h"

namespace {

// Whether another thread can take the lock right now (without waiting).
bool FreeForOthers(CCriticalSection& section) {
  bool taken = false;
  std::thread other([&] {
    taken = section.Lock(0);
    if (taken) {
      section.Unlock();
    }
  });
  other.join();
  return taken;
}

TEST(CriticalSectionTest, RecursionAndOwnership) {
  CCriticalSection section;
  ASSERT_TRUE(section.Lock());
  ASSERT_TRUE(section.Lock(0));  // the owner takes it again at once
  EXPECT_FALSE(FreeForOthers(section));
  EXPECT_TRUE(section.Unlock());
  EXPECT_FALSE(FreeForOthers(section));  // still held once
  BOOL releasedByOther = TRUE;
  std::thread([&] { releasedByOther = section.Unlock(); }).join();
  EXPECT_FALSE(releasedByOther);
  EXPECT_TRUE(section.Unlock());
  EXPECT_TRUE(FreeForOthers(section));
  EXPECT_FALSE(section.Unlock());  // not held at all
}

TEST(CriticalSectionTest, TimedLockGivesUpWhileHeldElsewhere) {
  CCriticalSection section;
  ASSERT_TRUE(section.Lock());
  BOOL gotIt = TRUE;
  std::thread([&] { gotIt = section.Lock(20); }).join();
  EXPECT_FALSE(gotIt);
  section.Unlock();
  std::thread([&] {
    gotIt = section.Lock(20);
    section.Unlock();
  }).join();
  EXPECT_TRUE(gotIt);
}

TEST(SingleLockTest, ScopeHoldsAndReleases) {
  CCriticalSection section;
  {
    CSingleLock lock(&section, TRUE);
    EXPECT_TRUE(lock.IsLocked());
    EXPECT_TRUE(lock.Lock());  // already held: not taken twice
    EXPECT_FALSE(FreeForOthers(section));
    EXPECT_TRUE(lock.Unlock());
    EXPECT_FALSE(lock.IsLocked());
    EXPECT_TRUE(FreeForOthers(section));
    EXPECT_TRUE(lock.Lock(0));
  }
  EXPECT_TRUE(FreeForOthers(section));  // the destructor released it
  EXPECT_THROW(CSingleLock(nullptr), CInvalidArgException);
}

TEST(SingleLockTest, ExcludesOtherThreads) {
  CCriticalSection section;
  long counter = 0;  // deliberately not atomic: the lock must protect it
  std::atomic<int> inside{0};
  std::atomic<bool> overlap{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        CSingleLock lock(&section, TRUE);
        if (inside.fetch_add(1) != 0) {
          overlap = true;
        }
        ++counter;
        inside.fetch_sub(1);
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_FALSE(overlap);
  EXPECT_EQ(counter, 8000);
}

}  // namespace
