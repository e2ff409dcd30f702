// Handles and waits: what the handle table refuses, duplication, and single and multiple waits.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/Handle.h"
#include "platform/win/WinProcess.h"

namespace {

// Closes a handle at scope end.
class ScopedHandle {
 public:
  // Owns one handle. A null handle is skipped in the destructor, and copying is deleted so that
  // each handle is closed once.
  explicit ScopedHandle(HANDLE handle) : handle_(handle) {}
  ~ScopedHandle() {
    if (handle_ != nullptr) CloseHandle(handle_);
  }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

HANDLE NewEvent(bool manualReset, bool signalled) {
  return CreateEventW(nullptr, manualReset ? TRUE : FALSE, signalled ? TRUE : FALSE, nullptr);
}

// Adds nothing to KernelObject, so its handle refers to an object that is neither waitable nor an
// event.
class NotWaitable : public amwin::KernelObject {};

TEST(HandleTable, RefusesAnythingButALiveHandle) {
  // Created and then closed, so the value is a handle that no longer names anything.
  HANDLE closed = NewEvent(true, true);
  ASSERT_NE(closed, nullptr);
  ASSERT_TRUE(CloseHandle(closed));
  int local = 0;
  const struct {
    const char* what;
    HANDLE handle;
  } cases[] = {
      {"null", nullptr},
      {"INVALID_HANDLE_VALUE", INVALID_HANDLE_VALUE},
      {"pointer to memory", &local},
      {"closed handle", closed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The last error is cleared before each call, so the check sees the code set by that call and
    // not one left from before.
    SetLastError(0);
    EXPECT_FALSE(CloseHandle(c.handle));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    SetLastError(0);
    EXPECT_EQ(WaitForSingleObject(c.handle, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    SetLastError(0);
    EXPECT_FALSE(SetEvent(c.handle));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  }
}

TEST(HandleTable, ObjectsOfTheWrongKindAreRefused) {
  // InsertHandle puts the object straight into the handle table. A wait on it and SetEvent on a
  // mutex must both fail with ERROR_INVALID_HANDLE, as for a bad handle.
  ScopedHandle plain(amwin::InsertHandle(std::make_shared<NotWaitable>()));
  ScopedHandle mutex(CreateMutexW(nullptr, FALSE, nullptr));
  SetLastError(0);
  EXPECT_EQ(WaitForSingleObject(plain.get(), 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  SetLastError(0);
  EXPECT_FALSE(SetEvent(mutex.get()));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(DuplicateHandle, TheCopyKeepsTheObjectAlive) {
  HANDLE original = NewEvent(true, false);
  HANDLE copy = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), original, GetCurrentProcess(), &copy, 0, FALSE,
                              DUPLICATE_SAME_ACCESS));
  ASSERT_NE(copy, original);
  // Closing the original leaves the event reachable through the copy, which can still set and wait
  // on it.
  ASSERT_TRUE(CloseHandle(original));
  EXPECT_TRUE(SetEvent(copy));
  EXPECT_EQ(WaitForSingleObject(copy, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(CloseHandle(copy));
  // The copy is gone after its own close, so a second close fails.
  EXPECT_FALSE(CloseHandle(copy));
}

TEST(DuplicateHandle, CloseSourceLeavesOnlyTheCopy) {
  HANDLE original = NewEvent(true, true);
  HANDLE copy = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), original, GetCurrentProcess(), &copy, 0, FALSE,
                              DUPLICATE_CLOSE_SOURCE | DUPLICATE_SAME_ACCESS));
  // DUPLICATE_CLOSE_SOURCE closed the original during the duplication, so waiting on it now fails.
  EXPECT_EQ(WaitForSingleObject(original, 0), WAIT_FAILED);
  EXPECT_EQ(WaitForSingleObject(copy, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(CloseHandle(copy));
}

TEST(WaitForSingleObject, TimesOutWhileUnsignalled) {
  ScopedHandle event(NewEvent(true, false));
  EXPECT_EQ(WaitForSingleObject(event.get(), 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(event.get(), 30), WAIT_TIMEOUT);
}

TEST(WaitForSingleObject, WakesWhenAnotherThreadSignals) {
  ScopedHandle ready(NewEvent(true, false));
  ScopedHandle go(NewEvent(false, false));
  DWORD result = WAIT_FAILED;
  // The waiter sets ready so the main thread knows it has started. go is auto-reset, so a SetEvent
  // that lands before the wait begins is kept until that wait takes it.
  std::thread waiter([&] {
    SetEvent(ready.get());
    result = WaitForSingleObject(go.get(), INFINITE);
  });
  ASSERT_EQ(WaitForSingleObject(ready.get(), 10000), WAIT_OBJECT_0);
  SetEvent(go.get());
  waiter.join();
  EXPECT_EQ(result, WAIT_OBJECT_0);
  // go is auto-reset, so the waiter's return cleared it and a fresh wait times out.
  EXPECT_EQ(WaitForSingleObject(go.get(), 0), WAIT_TIMEOUT);  // the auto-reset event was consumed
}

TEST(WakeWord, ChangesWithEveryChangeAWaiterCouldUse) {
  // A waiter sleeps only while its object's wake word still holds what it saw before looking at the object;
  // a change that left the word alone could fall between the look and the sleep and be lost.
  const std::wstring tag = std::to_wstring(getpid());
  // The process id in each name keeps concurrent test runs from sharing named objects.
  const std::wstring eventName = L"amtest-wake-event-" + tag;
  const std::wstring mutexName = L"amtest-wake-mutex-" + tag;
  const std::wstring semaphoreName = L"amtest-wake-semaphore-" + tag;
  const struct {
    const char* what;
    std::function<HANDLE()> make;
    std::function<BOOL(HANDLE)> change;
  } cases[] = {
      {"event", [] { return NewEvent(false, false); }, [](HANDLE h) { return SetEvent(h); }},
      {"named event", [&] { return CreateEventW(nullptr, FALSE, FALSE, eventName.c_str()); },
       [](HANDLE h) { return SetEvent(h); }},
      {"mutex", [] { return CreateMutexW(nullptr, TRUE, nullptr); }, [](HANDLE h) { return ReleaseMutex(h); }},
      {"named mutex", [&] { return CreateMutexW(nullptr, TRUE, mutexName.c_str()); },
       [](HANDLE h) { return ReleaseMutex(h); }},
      {"semaphore", [] { return CreateSemaphoreW(nullptr, 0, 1, nullptr); },
       [](HANDLE h) { return ReleaseSemaphore(h, 1, nullptr); }},
      {"named semaphore", [&] { return CreateSemaphoreW(nullptr, 0, 1, semaphoreName.c_str()); },
       [](HANDLE h) { return ReleaseSemaphore(h, 1, nullptr); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedHandle handle(c.make());
    std::shared_ptr<amwin::KernelObject> object = amwin::ReferenceHandle(handle.get());
    ASSERT_NE(object, nullptr);
    // The word is read before the change and must differ after it. The mutexes are created owned,
    // so ReleaseMutex is their change, and the semaphores start at 0, so a release raises them to
    // 1.
    const amwin::WakeWord wake = object->GetWakeWord();
    // atomic_ref makes the reads atomic, since the word is also changed by the objects' own
    // operations.
    const uint32_t before = std::atomic_ref<uint32_t>(*wake.word).load();
    ASSERT_TRUE(c.change(handle.get()));
    EXPECT_NE(std::atomic_ref<uint32_t>(*wake.word).load(), before);
  }
}

TEST(WaitForMultipleObjects, RefusesBadArguments) {
  ScopedHandle a(NewEvent(true, true));
  // MAXIMUM_WAIT_OBJECTS + 1 copies of one handle, one more than a wait accepts.
  std::vector<HANDLE> many(MAXIMUM_WAIT_OBJECTS + 1, a.get());
  HANDLE twice[] = {a.get(), a.get()};
  const struct {
    const char* what;
    DWORD count;
    const HANDLE* handles;
    BOOL waitAll;
  } cases[] = {
      {"no handles", 0, twice, FALSE},
      {"more than 64", MAXIMUM_WAIT_OBJECTS + 1, many.data(), FALSE},
      {"null array", 1, nullptr, FALSE},
      {"one object twice in a wait for all", 2, twice, TRUE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetLastError(0);
    EXPECT_EQ(WaitForMultipleObjects(c.count, c.handles, c.waitAll, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  // The same handle twice is allowed when waiting for any object. Exactly MAXIMUM_WAIT_OBJECTS
  // handles are accepted.
  EXPECT_EQ(WaitForMultipleObjects(2, twice, FALSE, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS, many.data(), FALSE, 0), WAIT_OBJECT_0);
}

TEST(WaitForMultipleObjects, AnyTakesTheLowestSignalledOnly) {
  ScopedHandle a(NewEvent(false, false));
  ScopedHandle b(NewEvent(false, true));
  ScopedHandle c(NewEvent(false, true));
  HANDLE handles[] = {a.get(), b.get(), c.get()};
  // b and c are set and auto-reset. A wait for any takes only the lowest signalled index and
  // consumes just that one. After b and then c are taken, nothing is left and the third wait times
  // out.
  EXPECT_EQ(WaitForMultipleObjects(3, handles, FALSE, 0), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForMultipleObjects(3, handles, FALSE, 0), WAIT_OBJECT_0 + 2);
  EXPECT_EQ(WaitForMultipleObjects(3, handles, FALSE, 0), WAIT_TIMEOUT);
}

TEST(WaitForMultipleObjects, AllTakesNothingUntilEverythingIsSignalled) {
  ScopedHandle a(NewEvent(false, true));
  ScopedHandle b(NewEvent(false, false));
  ScopedHandle busy(CreateMutexW(nullptr, FALSE, nullptr));
  HANDLE events[] = {a.get(), b.get()};
  // a is set but b is not, so a wait for all takes nothing and a stays set, which the check at the
  // end relies on.
  EXPECT_EQ(WaitForMultipleObjects(2, events, TRUE, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForMultipleObjects(2, events, TRUE, 20), WAIT_TIMEOUT);

  // A mutex owned elsewhere blocks the wait too, and the set event is still not consumed.
  ScopedHandle owned(NewEvent(true, false));
  ScopedHandle done(NewEvent(true, false));
  // The owner thread takes the mutex, reports through owned, and holds the mutex until done is
  // set.
  std::thread owner([&] {
    WaitForSingleObject(busy.get(), INFINITE);
    SetEvent(owned.get());
    WaitForSingleObject(done.get(), INFINITE);
    ReleaseMutex(busy.get());
  });
  ASSERT_EQ(WaitForSingleObject(owned.get(), 10000), WAIT_OBJECT_0);
  SetEvent(b.get());
  HANDLE withMutex[] = {a.get(), b.get(), busy.get()};
  // Both events are set now, but the mutex is held by the other thread, so the wait for all times
  // out and consumes neither event.
  EXPECT_EQ(WaitForMultipleObjects(3, withMutex, TRUE, 0), WAIT_TIMEOUT);
  SetEvent(done.get());
  owner.join();

  // After the owner released the mutex and exited, the wait for all succeeds. It consumes both
  // auto-reset events and takes the mutex, which is released at the end of the test.
  EXPECT_EQ(WaitForMultipleObjects(3, withMutex, TRUE, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(a.get(), 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(b.get(), 0), WAIT_TIMEOUT);
  EXPECT_TRUE(ReleaseMutex(busy.get()));
}

TEST(WaitForMultipleObjects, AllReturnsOnceTheLastObjectIsSignalled) {
  ScopedHandle a(NewEvent(true, false));
  ScopedHandle b(NewEvent(true, false));
  ScopedHandle ready(NewEvent(true, false));
  HANDLE handles[] = {a.get(), b.get()};
  DWORD result = WAIT_FAILED;
  std::thread waiter([&] {
    // Both events are manual-reset, so setting b and then a leaves both set. The waiter returns
    // only once a, the last to be set, is signalled.
    SetEvent(ready.get());
    result = WaitForMultipleObjects(2, handles, TRUE, INFINITE);
  });
  ASSERT_EQ(WaitForSingleObject(ready.get(), 10000), WAIT_OBJECT_0);
  SetEvent(b.get());
  SetEvent(a.get());
  waiter.join();
  EXPECT_EQ(result, WAIT_OBJECT_0);
}

}  // namespace
