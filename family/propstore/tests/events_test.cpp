// The event objects: reference counting, manual and auto reset, waiting on several, named events and
// semaphores between processes, and scoped semaphore locks.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "family/propstore/amEvent.h"
#include "family/propstore/amMuxEvent.h"
#include "family/propstore/amPrivateEvent.h"
#include "family/propstore/amPrivateSemaphore.h"
#include "family/propstore/amSemaphoreLock.h"
#include "family/propstore/amSharedEvent.h"
#include "family/propstore/amSharedSemaphore.h"
#include "family/propstore/amSmartPointer.h"
#include "platform/win/Handle.h"

namespace {

// An event that reports its own deletion.
class WatchedEvent : public amPrivateEvent {
 public:
  // Keeps the caller's flag address, so the flag must outlive the event because the destructor
  // writes through it.
  explicit WatchedEvent(bool* deleted) : m_pDeleted(deleted) {}
  // Setting the flag is how the tests see the deletion, since the object itself is gone by then.
  ~WatchedEvent() override { *m_pDeleted = true; }

 private:
  bool* m_pDeleted;
};

// Names unique to this test process, so parallel runs never meet.
std::wstring UniqueName(const wchar_t* stem) {
  // The process id keeps names apart between test processes running at once; for example, stem
  // "sem" in process 4242 gives "events_test-sem-4242".
  return std::wstring(L"events_test-") + stem + L"-" + std::to_wstring(getpid());
}

// Runs `body` in a forked child and returns its exit status (the child never returns into the test).
template <class Body>
int RunInChild(Body body) {
  // The forked child has its own copy of the captured names and objects, so only shared named
  // objects link it to the parent.
  const pid_t pid = fork();
  // _exit skips exit handlers and gtest's teardown in the child, so only the parent reports
  // results, and the value body returns becomes the child's exit code.
  if (pid == 0) _exit(body());
  int status = -1;
  // A failed fork or wait gives -1, which no test expects, so the check fails instead of passing
  // by accident.
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  // A child killed by a signal reports 128 plus the signal number (SIGSEGV, 11, gives 139), so a
  // crash never reads as status 0.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(EventReferences, SmartPointersShareOneObjectAndTheLastDeletesIt) {
  bool deleted = false;
  auto* event = new WatchedEvent(&deleted);
  // A fresh event holds no references, and the first smart pointer takes the first one.
  EXPECT_EQ(event->GetRefCount(), 0);
  {
    amSmartPointer<amEvent> first(event);
    EXPECT_EQ(event->GetRefCount(), 1);
    amSmartPointer<amEvent> copy(first);
    amSmartPointer<amEvent> assigned;
    // Copy construction and assignment each add one reference, so first, copy and assigned
    // together count 3.
    assigned = copy;
    EXPECT_EQ(event->GetRefCount(), 3);
    assigned = assigned;  // self-assignment must not drop the object
    EXPECT_EQ(event->GetRefCount(), 3);
    // The move hands over copy's reference instead of adding one, so the count stays 3 and copy is
    // left empty.
    amSmartPointer<amEvent> moved(std::move(copy));
    EXPECT_FALSE(copy);
    EXPECT_EQ(event->GetRefCount(), 3);
    // Release drops only this pointer's reference, leaving moved and assigned as the two holders.
    first.Release();
    EXPECT_FALSE(first);
    EXPECT_EQ(event->GetRefCount(), 2);
    EXPECT_FALSE(deleted);
    EXPECT_EQ(moved.get(), event);
  }
  // Leaving the scope destroys moved and assigned, and the second of them to go brings the count
  // to zero and deletes the event.
  EXPECT_TRUE(deleted);
}

TEST(EventReferences, ReplacingThePointerDropsTheOldObject) {
  bool firstDeleted = false;
  bool secondDeleted = false;
  amSmartPointer<amEvent> pointer(new WatchedEvent(&firstDeleted));
  // Assigning a new raw pointer lets go of the old object, and as its only holder it is deleted at
  // once.
  pointer = new WatchedEvent(&secondDeleted);
  EXPECT_TRUE(firstDeleted);
  EXPECT_FALSE(secondDeleted);
  pointer = nullptr;
  EXPECT_TRUE(secondDeleted);
}

TEST(EventReferences, WrappingAHandleKeepsTheObjectAfterTheCallerClosesIt) {
  // Manual reset, not signalled at first, and unnamed.
  HANDLE raw = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(raw, nullptr);
  amSmartPointer<amEvent> wrapped(new amEvent(raw));
  ASSERT_TRUE(wrapped->IsValid());
  // The wrapper keeps its own handle apart from raw, yet SetEvent on raw is seen through it, so
  // both name the same event; this is why closing raw leaves the wrapper working.
  EXPECT_NE(wrapped->GetHandle(), raw);
  EXPECT_TRUE(SetEvent(raw));
  EXPECT_TRUE(wrapped->IsPosted());
  ASSERT_TRUE(CloseHandle(raw));
  EXPECT_TRUE(wrapped->ResetEvent());
  EXPECT_FALSE(wrapped->IsPosted());

  // A null handle gives an invalid event whose calls fail and do not crash: PostEvent returns
  // false and Wait returns WAIT_FAILED.
  amSmartPointer<amEvent> invalid(new amEvent(nullptr));
  EXPECT_FALSE(invalid->IsValid());
  EXPECT_FALSE(invalid->PostEvent());
  EXPECT_EQ(invalid->Wait(0), WAIT_FAILED);
}

struct ResetCase {
  const char* name;
  BOOL manualReset;
  BOOL initialState;
  bool postedAtStart;
  bool postedAfterOneLook;  // a look at a signalled auto-reset event takes the signal
};

TEST(EventReset, ManualAndAutoResetTable) {
  const ResetCase cases[] = {
      {"manual, not signalled", TRUE, FALSE, false, false},
      {"manual, signalled", TRUE, TRUE, true, true},
      {"auto, not signalled", FALSE, FALSE, false, false},
      {"auto, signalled", FALSE, TRUE, true, false},
  };
  for (const ResetCase& c : cases) {
    SCOPED_TRACE(c.name);
    amSmartPointer<amEvent> event(new amPrivateEvent(c.manualReset, c.initialState));
    ASSERT_TRUE(event->IsValid());
    EXPECT_EQ(event->IsPosted() != FALSE, c.postedAtStart);
    // The second look tells the modes apart: in "auto, signalled" the first look took the signal,
    // so this one reads false.
    EXPECT_EQ(event->IsPosted() != FALSE, c.postedAfterOneLook);
    // Posting and waiting behave by the same rule.
    EXPECT_TRUE(event->PostEvent());
    EXPECT_EQ(event->Wait(0), WAIT_OBJECT_0);
    // After one post, a first zero-timeout wait succeeds, and a second succeeds only for manual
    // reset, because a successful wait clears an auto-reset event.
    EXPECT_EQ(event->Wait(0), c.manualReset ? WAIT_OBJECT_0 : WAIT_TIMEOUT);
    EXPECT_TRUE(event->ResetEvent());
    // The reset leaves every case unsignalled, including auto-reset events that the wait has
    // already cleared.
    EXPECT_EQ(event->Wait(0), WAIT_TIMEOUT);
  }
}

TEST(EventReset, DefaultPrivateEventIsManualAndNotSignalled) {
  amSmartPointer<amEvent> event(new amPrivateEvent());
  EXPECT_FALSE(event->IsPosted());
  event->PostEvent();
  EXPECT_TRUE(event->IsPosted());
  // A second look still seeing the post shows the default is manual reset, since an auto-reset
  // event would lose it at the first look.
  EXPECT_TRUE(event->IsPosted());
}

class MuxEventTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (auto& event : events_) {
      event = new amPrivateEvent();
      // &event - events_ is the element's position (0, 1, 2), so each AddEvent must return the
      // same slot index that Wait later reports.
      ASSERT_EQ(mux_.AddEvent(event), &event - events_);
    }
  }
  amSmartPointer<amEvent> events_[3];
  amMuxEvent mux_;
};

TEST_F(MuxEventTest, TellsWhichEventFired) {
  struct Case {
    const char* name;
    bool posted[3];
    int expected;
  };
  const Case cases[] = {
      {"only the middle one", {false, true, false}, 1},
      {"only the last one", {false, false, true}, 2},
      {"first and last: the lowest wins", {true, false, true}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < 3; ++i) {
      // The events are manual reset, so each case clears all three first; otherwise the previous
      // case's posts would remain.
      events_[i]->ResetEvent();
      if (c.posted[i]) events_[i]->PostEvent();
    }
    // When several are posted, the lowest index is expected, as in the third case where 0 and 2
    // are posted and Wait gives 0.
    const int fired = mux_.Wait(0);
    EXPECT_EQ(fired, c.expected);
    EXPECT_EQ(mux_.GetEvent(fired), events_[c.expected].get());
  }
}

TEST_F(MuxEventTest, TimesOutWhenNothingFires) {
  EXPECT_EQ(mux_.Wait(0), amMuxEvent::kTimeout);
  // A 30 ms timeout checks the timed path as well as the immediate poll.
  EXPECT_EQ(mux_.Wait(30), amMuxEvent::kTimeout);
}

TEST_F(MuxEventTest, WakesWhenAnotherThreadPosts) {
  std::future<int> waiter = std::async(std::launch::async, [this] { return mux_.Wait(INFINITE); });
  // The post may come before or after the waiter starts waiting, and a manual-reset event keeps
  // the signal either way.
  events_[2]->PostEvent();
  // The 30-second bound turns a missed wake-up into a failure instead of a hung test.
  ASSERT_EQ(waiter.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(waiter.get(), 2);
}

TEST(MuxEventErrors, RefusesWhatCannotBeWaitedFor) {
  amMuxEvent mux;
  // An empty mux has nothing to wait on, so Wait reports kFailed, not kTimeout.
  EXPECT_EQ(mux.Wait(0), amMuxEvent::kFailed);
  EXPECT_EQ(mux.AddEvent(amSmartPointer<amEvent>()), -1);
  EXPECT_EQ(mux.AddEvent(new amEvent(nullptr)), -1);
  // Slots fill from 0 to kMaxEvents-1, so the next add is refused and GetEvent past the last index
  // gives nullptr.
  for (int i = 0; i < amMuxEvent::kMaxEvents; ++i) ASSERT_EQ(mux.AddEvent(new amPrivateEvent()), i);
  EXPECT_EQ(mux.AddEvent(new amPrivateEvent()), -1);
  EXPECT_EQ(mux.GetEvent(amMuxEvent::kMaxEvents), nullptr);
  mux.RemoveAll();
  EXPECT_EQ(mux.GetCount(), 0);
}

TEST(SharedEvent, OpeningByNameNeedsAnExistingEvent) {
  const std::wstring name = UniqueName(L"absent");
  // With FALSE the constructor only opens, so a name that nobody created gives an invalid event,
  // and an empty name is refused as well.
  amSmartPointer<amSharedEvent> opened(new amSharedEvent(name.c_str(), FALSE));
  EXPECT_FALSE(opened->IsValid());
  amSmartPointer<amSharedEvent> unnamed(new amSharedEvent(L""));
  EXPECT_FALSE(unnamed->IsValid());

  amSmartPointer<amSharedEvent> created(new amSharedEvent(name.c_str()));
  ASSERT_TRUE(created->IsValid());
  EXPECT_FALSE(created->AlreadyExisted());
  amSmartPointer<amSharedEvent> again(new amSharedEvent(name.c_str()));
  // A second object under the same name opens the same event, so a post through one is seen
  // through the other.
  EXPECT_TRUE(again->AlreadyExisted());
  created->PostEvent();
  EXPECT_TRUE(again->IsPosted());
}

TEST(SharedEvent, PostedInOneProcessSeenInAnother) {
  const std::wstring request = UniqueName(L"request");
  const std::wstring answer = UniqueName(L"answer");
  amSmartPointer<amSharedEvent> requestEvent(new amSharedEvent(request.c_str()));
  amSmartPointer<amSharedEvent> answerEvent(new amSharedEvent(answer.c_str()));
  ASSERT_TRUE(requestEvent->IsValid());
  ASSERT_TRUE(answerEvent->IsValid());
  // Posted before the fork so that the child finds it signalled, and the child's 30-second wait
  // bounds the test if it does not.
  requestEvent->PostEvent();

  const int status = RunInChild([&] {
    amSharedEvent requestSeen(request.c_str(), FALSE);
    amSharedEvent reply(answer.c_str(), FALSE);
    // The distinct exit codes 2, 3 and 4 tell which step failed in the child.
    if (!requestSeen.IsValid() || !reply.IsValid()) return 2;
    if (requestSeen.Wait(30000) != WAIT_OBJECT_0) return 3;
    requestSeen.ResetEvent();
    return reply.PostEvent() ? 0 : 4;
  });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(answerEvent->IsPosted());
  EXPECT_FALSE(requestEvent->IsPosted());  // the child reset it
}

TEST(SharedSemaphore, HeldInOneProcessRefusedInAnother) {
  const std::wstring name = UniqueName(L"sem");
  amSharedSemaphore semaphore(name.c_str());
  ASSERT_TRUE(semaphore.IsValid());
  {
    amSemaphoreLock lock(semaphore);
    ASSERT_TRUE(lock.IsLocked());
    const int status = RunInChild([&] {
      amSharedSemaphore other(name.c_str());
      // A timeout of 0 means the child tries once, and it must fail while the parent's lock still
      // holds the unit.
      amSemaphoreLock attempt(other, 0);
      return attempt.IsLocked() ? 1 : 0;
    });
    EXPECT_EQ(status, 0) << "the child took a semaphore this process holds";
  }
  // The parent's lock has gone out of scope, so the unit is back and the child may take it within
  // 30 seconds.
  const int status = RunInChild([&] {
    amSharedSemaphore other(name.c_str());
    amSemaphoreLock attempt(other, 30000);
    return attempt.IsLocked() ? 0 : 1;
  });
  EXPECT_EQ(status, 0) << "the child could not take the released semaphore";
}

TEST(SharedSemaphore, UnitOfADeadHolderComesBack) {
  const std::wstring name = UniqueName(L"crash");
  amSharedSemaphore semaphore(name.c_str());
  ASSERT_TRUE(semaphore.IsValid());
  // The child takes the unit and exits still holding it, so the parent's lock below can succeed
  // only if the unit comes back when its holder dies.
  const int status = RunInChild([&] {
    amSharedSemaphore other(name.c_str());
    return other.Lock(30000) ? 0 : 1;  // ends without unlocking
  });
  ASSERT_EQ(status, 0);
  amSemaphoreLock lock(semaphore, 30000);
  EXPECT_TRUE(lock.IsLocked());
}

TEST(SemaphoreLock, ScopeHoldsAndReleases) {
  amPrivateSemaphore semaphore;
  auto tryFromOtherThread = [&] {
    // Each attempt runs on a fresh thread with timeout 0, and its lock ends when the lambda
    // returns.
    return std::async(std::launch::async, [&] {
             amSemaphoreLock attempt(semaphore, 0);
             return attempt.IsLocked() != FALSE;
           })
        .get();
  };
  {
    amSemaphoreLock lock(semaphore);
    EXPECT_TRUE(lock.IsLocked());
    EXPECT_FALSE(tryFromOtherThread());
  }
  EXPECT_TRUE(tryFromOtherThread());
  EXPECT_TRUE(tryFromOtherThread());  // each attempt gave its unit back
}

TEST(SemaphoreLock, HolderMayLockAgainAndOnlyTheLastUnlockFrees) {
  amPrivateSemaphore semaphore;
  std::atomic<bool> otherGotIt{false};
  {
    amSemaphoreLock outer(semaphore);
    {
      // The thread that holds the semaphore may lock again even with timeout 0, and the depth
      // counts the nesting: 2 here and 1 once inner ends.
      amSemaphoreLock inner(semaphore, 0);
      EXPECT_TRUE(inner.IsLocked());
      EXPECT_EQ(semaphore.GetLockDepth(), 2);
    }
    EXPECT_EQ(semaphore.GetLockDepth(), 1);
    // Another thread is still refused at depth 1.
    std::thread([&] { otherGotIt = semaphore.Lock(0) != FALSE; }).join();
    EXPECT_FALSE(otherGotIt);
  }
  EXPECT_EQ(semaphore.GetLockDepth(), 0);
  std::thread([&] {
    otherGotIt = semaphore.Lock(0) != FALSE;
    // Unlocking leaves the semaphore free after the check.
    semaphore.Unlock();
  }).join();
  EXPECT_TRUE(otherGotIt);
}

TEST(SemaphoreLock, FailedLockReleasesNothing) {
  amPrivateSemaphore semaphore(0, 1);  // no unit to take
  {
    amSemaphoreLock lock(semaphore, 0);
    EXPECT_FALSE(lock.IsLocked());
    // A lock that took nothing has nothing to give back, so Unlock returns false.
    EXPECT_FALSE(lock.Unlock());
  }
  // Had the failed lock given a unit back, one would be there now.
  EXPECT_EQ(semaphore.Wait(0), WAIT_TIMEOUT);
  // Unlocking without holding fails with ERROR_NOT_OWNER.
  EXPECT_FALSE(semaphore.Unlock());
  EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
}

TEST(SemaphoreCounting, ReleaseBeyondTheMaximumIsRefused) {
  amPrivateSemaphore semaphore(1, 2);
  LONG previous = -1;
  EXPECT_TRUE(semaphore.Release(1, &previous));
  EXPECT_EQ(previous, 1);
  // The first release raised the count from 1 to the maximum of 2, so one more would make 3 and is
  // refused; the two successful waits and the timeout then show the count stayed at 2.
  EXPECT_FALSE(semaphore.Release(1, &previous));
  EXPECT_EQ(GetLastError(), ERROR_TOO_MANY_POSTS);
  EXPECT_EQ(semaphore.Wait(0), WAIT_OBJECT_0);
  EXPECT_EQ(semaphore.Wait(0), WAIT_OBJECT_0);
  EXPECT_EQ(semaphore.Wait(0), WAIT_TIMEOUT);
  // An initial count of 2 above a maximum of 1 gives an invalid semaphore.
  amPrivateSemaphore invalid(2, 1);
  EXPECT_FALSE(invalid.IsValid());
}

}  // namespace
