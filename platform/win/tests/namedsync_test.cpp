// Events, mutexes and semaphores, unnamed and named, within a process and between processes (forked
// children that cannot outlive alarm()).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/Handle.h"
#include "platform/win/InstallRoot.h"
#include "platform/win/SharedObjectFile.h"
#include "platform/win/tests/ForkedChild.h"

namespace {

// Each call gives a name no earlier call in this process gave: the pid separates test processes
// and the counter separates calls. For example, the tag L"event" in pid 41 gives
// L"Global\\amtest-event-41-1" and then L"Global\\amtest-event-41-2". The counter is a plain
// static int, so calls are expected from one thread at a time.
std::wstring UniqueName(const std::wstring& tag) {
  static int counter = 0;
  return L"Global\\amtest-" + tag + L"-" + std::to_wstring(getpid()) + L"-" + std::to_wstring(++counter);
}

// The label is only for SCOPED_TRACE; the flag decides whether NameFor passes the name or null.
struct Variant {
  const char* what;
  bool named;
};

// Each test that loops over this runs its checks twice, first on a process-local object and then
// on a named one.
const Variant kVariants[] = {{"unnamed", false}, {"named", true}};

// The name to create with, or null; the string must outlive the call.
LPCWSTR NameFor(const Variant& variant, const std::wstring& name) { return variant.named ? name.c_str() : nullptr; }

// The result of a zero-time wait from another thread, which releases what it got.
DWORD OtherThreadTakes(HANDLE handle) {
  // Starts as WAIT_FAILED so that a thread that never stored a result reads as a failure. The join
  // comes before the return, so the value is read only after the other thread wrote it.
  DWORD result = WAIT_FAILED;
  // A fresh thread is needed for mutexes: the owning thread would succeed recursively, so only
  // another thread shows whether the mutex is held.
  std::thread other([&] {
    result = WaitForSingleObject(handle, 0);
    // Giving back what was taken leaves the mutex as the caller had it for its next check.
    if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED) ReleaseMutex(handle);
  });
  other.join();
  return result;
}

// A missing or unreadable file gives an empty vector, because the first getline already fails.
std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(Event, ManualResetStaysSignalledAutoResetDoesNot) {
  for (const Variant& variant : kVariants) {
    for (bool manual : {true, false}) {
      SCOPED_TRACE(std::string(variant.what) + (manual ? " manual" : " auto"));
      const std::wstring name = UniqueName(L"event");
      // Created signalled, so the first zero-time wait succeeds whatever the reset mode.
      HANDLE event = CreateEventW(nullptr, manual, TRUE, NameFor(variant, name));
      ASSERT_NE(event, nullptr);
      EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
      // An auto-reset event is cleared by the wait that succeeded; a manual-reset one stays
      // signalled.
      EXPECT_EQ(WaitForSingleObject(event, 0), manual ? WAIT_OBJECT_0 : WAIT_TIMEOUT);
      EXPECT_TRUE(SetEvent(event));
      // Reset right after Set must leave it unsignalled, so the next wait times out.
      EXPECT_TRUE(ResetEvent(event));
      EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
      EXPECT_TRUE(SetEvent(event));
      EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
      CloseHandle(event);
    }
  }
}

TEST(NamedObject, CreatingAgainGivesTheSameObjectUntilTheLastHandleCloses) {
  const std::wstring name = UniqueName(L"same");
  // A stale error is planted first, so the check below proves that a fresh create sets
  // ERROR_SUCCESS itself.
  SetLastError(ERROR_ACCESS_DENIED);
  HANDLE first = CreateEventW(nullptr, TRUE, FALSE, name.c_str());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  // Asks for auto reset, but the existing object is returned with its manual reset unchanged. The
  // two waits below show this: an auto-reset object would be consumed by the first wait and the
  // second would time out.
  HANDLE second = CreateEventW(nullptr, FALSE, FALSE, name.c_str());
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // One object, but each create hands out its own handle value.
  EXPECT_NE(second, first);
  // The same name under "Local\\" reaches the same object. For example, "Global\\amtest-same-41-2"
  // becomes "Local\\amtest-same-41-2".
  const std::wstring local = L"Local\\" + name.substr(std::wstring(L"Global\\").size());
  HANDLE opened = OpenEventW(EVENT_ALL_ACCESS, FALSE, local.c_str());
  ASSERT_NE(opened, nullptr);

  // One object, and the creator's manual reset holds for all.
  SetEvent(first);
  EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(opened, 0), WAIT_OBJECT_0);

  // After the last of the three handles closes, the object ends and its backing files (stem plus
  // ".obj", ".use", ".own") must be gone.
  CloseHandle(first);
  CloseHandle(second);
  CloseHandle(opened);
  const std::string stem = amwin::kobj::SharedObjectFile::PathStem(name);
  for (const char* suffix : {".obj", ".use", ".own"}) EXPECT_FALSE(std::filesystem::exists(stem + suffix)) << suffix;
  // With the object ended, opening by name fails as if it never existed.
  SetLastError(0);
  EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, FALSE, name.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // A new create under the old name starts from its own initial state (unsignalled), not from the
  // ended object's signalled one.
  HANDLE fresh = CreateEventW(nullptr, TRUE, FALSE, name.c_str());
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_EQ(WaitForSingleObject(fresh, 0), WAIT_TIMEOUT);
  CloseHandle(fresh);
}

TEST(NamedObject, OpenNeedsAName) {
  // Null, empty and a bare "Global\\" prefix all lack a name. Only the event's error code is
  // checked; for the mutex and the semaphore only the null result is.
  for (LPCWSTR name : {static_cast<LPCWSTR>(nullptr), L"", L"Global\\"}) {
    SetLastError(0);
    EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, FALSE, name), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(OpenMutexW(MUTEX_ALL_ACCESS, FALSE, name), nullptr);
    EXPECT_EQ(OpenSemaphoreW(SEMAPHORE_ALL_ACCESS, FALSE, name), nullptr);
  }
}

TEST(NamedObject, ANameHoldsOneKindOfObject) {
  const std::wstring name = UniqueName(L"kind");
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, name.c_str());
  ASSERT_NE(event, nullptr);
  SetLastError(0);
  // A name already holding an event refuses a mutex create and a semaphore open, and both fail
  // with ERROR_INVALID_HANDLE.
  EXPECT_EQ(CreateMutexW(nullptr, FALSE, name.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  SetLastError(0);
  EXPECT_EQ(OpenSemaphoreW(SEMAPHORE_ALL_ACCESS, FALSE, name.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

  // The same refusal must hold from another process. Exit code 1 means a semaphore was made, 2
  // means any other error.
  ForkedChild child([&](int) {
    if (CreateSemaphoreW(nullptr, 1, 1, name.c_str()) != nullptr) return 1;
    return GetLastError() == ERROR_INVALID_HANDLE ? 0 : 2;
  });
  EXPECT_EQ(child.Wait(), 0);
  CloseHandle(event);
}

TEST(NamedObject, NamesCannotLeaveTheirFolder) {
  // Root's objects are in root's own folder, everyone else's in the run folder.
  const std::string run = amwin::InstallRoot() + (geteuid() == 0 ? "/lock" : "/run");
  // At 300 characters, the two long names below differ only past the length a file name can hold.
  const std::wstring longName(300, L'x');
  const std::wstring names[] = {
      L"../../escape",      L"a/b\\c",          L"..",   L"Global\\../escape", L"\u00e9t\u00e9 \u4e2d",
      longName + L"1",      longName + L"2",    L"%2F",  L"/"};
  std::set<std::string> stems;
  std::vector<HANDLE> events;
  for (const std::wstring& name : names) {
    const std::string stem = amwin::kobj::SharedObjectFile::PathStem(name);
    // Traversal, separators, "..", non-ASCII text, percent signs and a bare slash must all map to
    // a file directly inside the run folder.
    EXPECT_EQ(std::filesystem::path(stem).parent_path(), std::filesystem::path(run)) << stem;
    // Adds 4 for the longest suffix (".obj") and keeps the result within 255, a common file-name
    // length limit.
    EXPECT_LE(std::filesystem::path(stem).filename().string().size() + 4, 255u) << stem;
    stems.insert(stem);
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, name.c_str());
    ASSERT_NE(event, nullptr) << stem;
    EXPECT_TRUE(std::filesystem::exists(stem + ".obj")) << stem;
    events.push_back(event);
  }
  // All nine names give distinct stems, so no two names share an object.
  EXPECT_EQ(stems.size(), std::size(names));
  // "../../escape" must not have created a file above the run folder.
  EXPECT_FALSE(std::filesystem::exists(amwin::InstallRoot() + "/escape.obj"));
  // Names that differ only after the cut are still different objects.
  SetEvent(events[5]);
  EXPECT_EQ(WaitForSingleObject(events[6], 0), WAIT_TIMEOUT);
  for (HANDLE event : events) CloseHandle(event);
}

TEST(NamedObject, ExistsWhileAnotherProcessHoldsIt) {
  const std::wstring name = UniqueName(L"held");
  // The child creates the event signalled, reports, then blocks in pause() until it is killed, so
  // it holds the only lasting handle.
  ForkedChild child([&](int notify) {
    if (CreateEventW(nullptr, TRUE, TRUE, name.c_str()) == nullptr) return 1;
    ForkedChild::Notify(notify);
    pause();
    return 0;
  });
  ASSERT_TRUE(child.AwaitNotice());
  // The parent holds no handle of its own before this open, so the open succeeds only because the
  // child's handle keeps the object alive.
  HANDLE opened = OpenEventW(EVENT_ALL_ACCESS, FALSE, name.c_str());
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(WaitForSingleObject(opened, 0), WAIT_OBJECT_0);
  CloseHandle(opened);
  // Once the parent's handle is closed and the child is dead, no handle remains and the object
  // ends.
  child.KillAndWait();
  SetLastError(0);
  EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, FALSE, name.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(NamedEvent, SignalsBetweenProcesses) {
  const std::wstring goName = UniqueName(L"go");
  const std::wstring backName = UniqueName(L"back");
  // "go" is auto reset so the child's wait consumes it; "back" is manual reset.
  HANDLE go = CreateEventW(nullptr, FALSE, FALSE, goName.c_str());
  HANDLE back = CreateEventW(nullptr, TRUE, FALSE, backName.c_str());
  ASSERT_NE(go, nullptr);
  ASSERT_NE(back, nullptr);
  ForkedChild child([&](int notify) {
    // Each open asks only for the access it uses: SYNCHRONIZE to wait and EVENT_MODIFY_STATE to
    // set.
    HANDLE childGo = OpenEventW(SYNCHRONIZE, FALSE, goName.c_str());
    HANDLE childBack = OpenEventW(EVENT_MODIFY_STATE, FALSE, backName.c_str());
    if (childGo == nullptr || childBack == nullptr) return 1;
    ForkedChild::Notify(notify);
    if (WaitForSingleObject(childGo, INFINITE) != WAIT_OBJECT_0) return 2;
    return SetEvent(childBack) ? 0 : 3;
  });
  // The parent signals only after the child reports that both events are open.
  ASSERT_TRUE(child.AwaitNotice());
  SetEvent(go);
  // Bounded at 20 s so that a lost signal fails the test instead of hanging it.
  EXPECT_EQ(WaitForSingleObject(back, 20000), WAIT_OBJECT_0);
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_EQ(WaitForSingleObject(go, 0), WAIT_TIMEOUT);  // the child's wait consumed it
  CloseHandle(go);
  CloseHandle(back);
}

TEST(Mutex, TheOwnerMayTakeItAgainAndMustReleaseAsOften) {
  for (const Variant& variant : kVariants) {
    SCOPED_TRACE(variant.what);
    const std::wstring name = UniqueName(L"recursive");
    // Created unowned; the two zero-time waits below make this thread the owner with a count of
    // two.
    HANDLE mutex = CreateMutexW(nullptr, FALSE, NameFor(variant, name));
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    EXPECT_EQ(OtherThreadTakes(mutex), WAIT_TIMEOUT);
    EXPECT_TRUE(ReleaseMutex(mutex));
    // One release of two still leaves it owned, so another thread is still refused.
    EXPECT_EQ(OtherThreadTakes(mutex), WAIT_TIMEOUT);
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_EQ(OtherThreadTakes(mutex), WAIT_OBJECT_0);
    SetLastError(0);
    // The other thread took and released it in between, so this thread owns nothing now and the
    // release is refused.
    EXPECT_FALSE(ReleaseMutex(mutex));
    EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
    CloseHandle(mutex);
  }
}

TEST(Mutex, OnlyTheOwnerReleases) {
  for (const Variant& variant : kVariants) {
    SCOPED_TRACE(variant.what);
    const std::wstring name = UniqueName(L"owner");
    // Created owned by this thread.
    HANDLE mutex = CreateMutexW(nullptr, TRUE, NameFor(variant, name));
    ASSERT_NE(mutex, nullptr);
    DWORD otherRelease = 0;
    DWORD otherError = 0;
    std::thread other([&] {
      otherRelease = ReleaseMutex(mutex);
      // The last error is per thread, so it must be read on the thread that made the failed call.
      otherError = GetLastError();
    });
    other.join();
    EXPECT_FALSE(otherRelease);
    EXPECT_EQ(otherError, ERROR_NOT_OWNER);
    EXPECT_EQ(OtherThreadTakes(mutex), WAIT_TIMEOUT);  // the initial owner still holds it
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_EQ(OtherThreadTakes(mutex), WAIT_OBJECT_0);
    CloseHandle(mutex);
  }
}

TEST(NamedMutex, InitialOwnershipCountsOnlyForTheCreator) {
  const std::wstring name = UniqueName(L"initial");
  HANDLE mutex = CreateMutexW(nullptr, TRUE, name.c_str());
  ASSERT_NE(mutex, nullptr);
  DWORD createError = 0;
  // Starts TRUE so that the expectation of FALSE fails if the thread never stored a result.
  BOOL released = TRUE;
  std::thread other([&] {
    // Asking for initial ownership of an existing named mutex gives a handle but no ownership, so
    // the release on this thread fails.
    HANDLE again = CreateMutexW(nullptr, TRUE, name.c_str());
    createError = GetLastError();
    released = ReleaseMutex(again);
    CloseHandle(again);
  });
  other.join();
  EXPECT_EQ(createError, ERROR_ALREADY_EXISTS);
  EXPECT_FALSE(released);
  // The creator still owns it, so its own release succeeds.
  EXPECT_TRUE(ReleaseMutex(mutex));
  CloseHandle(mutex);
}

TEST(Mutex, AThreadEndingWhileOwningAbandonsIt) {
  for (const Variant& variant : kVariants) {
    SCOPED_TRACE(variant.what);
    const std::wstring name = UniqueName(L"abandon");
    HANDLE mutex = CreateMutexW(nullptr, FALSE, NameFor(variant, name));
    // Never signalled: it sits first in the wait set so that the mutex's index shows in the
    // result.
    HANDLE idle = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(mutex, nullptr);
    DWORD taken = WAIT_FAILED;
    // The thread takes the mutex and ends without releasing it.
    std::thread owner([&] { taken = WaitForSingleObject(mutex, 0); });
    owner.join();
    ASSERT_EQ(taken, WAIT_OBJECT_0);
    HANDLE handles[] = {idle, mutex};
    // A wait-any reports the abandoned mutex at index 1 and makes this thread its owner, which the
    // next release confirms.
    EXPECT_EQ(WaitForMultipleObjects(2, handles, FALSE, 10000), WAIT_ABANDONED_0 + 1);
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);  // abandoned once, then a mutex as before
    EXPECT_TRUE(ReleaseMutex(mutex));
    CloseHandle(idle);
    CloseHandle(mutex);
  }
}

TEST(NamedMutex, AKilledHolderFreesItForAWaiter) {
  const std::wstring name = UniqueName(L"killed");
  HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
  ASSERT_NE(mutex, nullptr);
  // The child takes the named mutex, reports, then blocks until it is killed while still owning
  // it.
  ForkedChild child([&](int notify) {
    HANDLE own = CreateMutexW(nullptr, FALSE, name.c_str());
    if (own == nullptr || WaitForSingleObject(own, INFINITE) != WAIT_OBJECT_0) return 1;
    ForkedChild::Notify(notify);
    pause();
    return 0;
  });
  ASSERT_TRUE(child.AwaitNotice());
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_TIMEOUT);
  HANDLE waiting = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DWORD result = WAIT_FAILED;
  std::thread waiter([&] {
    // The signal comes before the wait starts, so the waiter may only be about to block when the
    // kill comes; either way the expected result is WAIT_ABANDONED.
    SetEvent(waiting);
    result = WaitForSingleObject(mutex, 20000);
    // Releasing lets the main thread take it again below.
    if (result == WAIT_ABANDONED || result == WAIT_OBJECT_0) ReleaseMutex(mutex);
  });
  ASSERT_EQ(WaitForSingleObject(waiting, 10000), WAIT_OBJECT_0);
  child.KillAndWait();
  waiter.join();
  EXPECT_EQ(result, WAIT_ABANDONED);
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(mutex));
  CloseHandle(waiting);
  CloseHandle(mutex);
}

TEST(NamedMutex, ExcludesWhileTheObjectIsEndedAndMadeAgainAllTheTime) {
  // Each round creates the mutex and closes it again, so the object keeps ending (its files removed) and
  // being made anew while the others open it; every process must still find the one current object.
  const std::wstring name = UniqueName(L"churn");
  // The log name carries the pid, and removing it first keeps lines from an older run with the
  // same pid out of the count.
  const std::string log = amwin::InstallRoot() + "/churn-" + std::to_string(getpid()) + ".log";
  std::filesystem::remove(log);
  constexpr int kRounds = 200;
  auto body = [&](int) {
    // With O_APPEND, each write lands at the current end of the file whichever process makes it.
    const int fd = open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
    if (fd < 0) return 1;
    const std::string pid = std::to_string(getpid());
    const std::string enter = "enter " + pid + "\n";
    const std::string leave = "leave " + pid + "\n";
    for (int i = 0; i < kRounds; ++i) {
      // Creating and closing in every round keeps ending the object and making it anew while the
      // others open it.
      HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
      if (mutex == nullptr) return 2;
      const DWORD result = WaitForSingleObject(mutex, INFINITE);
      if (result != WAIT_OBJECT_0) return 3;
      if (write(fd, enter.data(), enter.size()) != static_cast<ssize_t>(enter.size())) return 4;
      // Yielding between the two lines gives another process every chance to write inside the
      // section if exclusion failed.
      sched_yield();
      if (write(fd, leave.data(), leave.size()) != static_cast<ssize_t>(leave.size())) return 4;
      if (!ReleaseMutex(mutex) || !CloseHandle(mutex)) return 5;
    }
    return 0;
  };
  ForkedChild first(body);
  ForkedChild second(body);
  ForkedChild third(body);
  EXPECT_EQ(first.Wait(), 0);
  EXPECT_EQ(second.Wait(), 0);
  EXPECT_EQ(third.Wait(), 0);
  const std::vector<std::string> lines = ReadLines(log);
  // 3 processes × 200 rounds × 2 lines.
  ASSERT_EQ(lines.size(), 6u * kRounds);
  // Each pair must be an enter followed by the same pid's leave; any interleaving breaks a pair.
  for (size_t i = 0; i + 1 < lines.size(); i += 2) {
    ASSERT_EQ(lines[i].rfind("enter ", 0), 0u) << "line " << i;
    ASSERT_EQ(lines[i + 1], "leave " + lines[i].substr(6)) << "line " << i + 1;
  }
  // Kept only when the test fails: run by hand, the root is the real installation's.
  if (!HasFailure()) std::filesystem::remove(log);
}

TEST(NamedMutex, AWaitForAllTakesNothingWhileAnotherProcessHoldsIt) {
  const std::wstring name = UniqueName(L"all");
  const std::wstring semaphoreName = UniqueName(L"allsem");
  HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
  HANDLE semaphore = CreateSemaphoreW(nullptr, 1, 1, semaphoreName.c_str());
  // Auto reset and signalled, and the semaphore holds 1 of 1, so both could be taken at once.
  HANDLE event = CreateEventW(nullptr, FALSE, TRUE, nullptr);
  // The child holds the mutex without releasing it until it is killed.
  ForkedChild child([&](int notify) {
    HANDLE own = OpenMutexW(SYNCHRONIZE, FALSE, name.c_str());
    if (own == nullptr || WaitForSingleObject(own, INFINITE) != WAIT_OBJECT_0) return 1;
    ForkedChild::Notify(notify);
    pause();
    return 0;
  });
  ASSERT_TRUE(child.AwaitNotice());
  // The event and the semaphore come first, so they are taken before the mutex refuses and must be given back.
  HANDLE handles[] = {event, semaphore, mutex};
  // Checked once with no timeout and once with a short one; both must time out because the mutex
  // is held elsewhere.
  EXPECT_EQ(WaitForMultipleObjects(3, handles, TRUE, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForMultipleObjects(3, handles, TRUE, 120), WAIT_TIMEOUT);
  // Both still succeed at once, which proves the failed wait-all took neither. They are put back
  // right after.
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
  SetEvent(event);
  ReleaseSemaphore(semaphore, 1, nullptr);

  child.KillAndWait();
  // The child's death abandons the mutex, and the wait-all then takes all three, reporting the
  // mutex's index 2.
  EXPECT_EQ(WaitForMultipleObjects(3, handles, TRUE, 20000), WAIT_ABANDONED_0 + 2);
  // The auto-reset event and the semaphore's single unit were consumed by the wait-all.
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(ReleaseMutex(mutex));
  CloseHandle(event);
  CloseHandle(semaphore);
  CloseHandle(mutex);
}

TEST(NamedMutex, ReleasedByAnotherProcessIsNotAbandoned) {
  const std::wstring name = UniqueName(L"handoff");
  const std::wstring releaseName = UniqueName(L"release");
  HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, releaseName.c_str());
  // The child takes the mutex, reports, waits for the release event, releases the mutex, and then
  // stays alive.
  ForkedChild child([&](int notify) {
    HANDLE own = OpenMutexW(SYNCHRONIZE, FALSE, name.c_str());
    HANDLE go = OpenEventW(SYNCHRONIZE, FALSE, releaseName.c_str());
    if (own == nullptr || go == nullptr || WaitForSingleObject(own, INFINITE) != WAIT_OBJECT_0) return 1;
    ForkedChild::Notify(notify);
    if (WaitForSingleObject(go, INFINITE) != WAIT_OBJECT_0) return 2;
    if (!ReleaseMutex(own)) return 3;
    pause();  // still alive when the parent takes the mutex
    return 0;
  });
  ASSERT_TRUE(child.AwaitNotice());
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_TIMEOUT);
  SetEvent(release);
  // The child is still alive here, so this is a plain handoff and must give WAIT_OBJECT_0, not
  // WAIT_ABANDONED.
  EXPECT_EQ(WaitForSingleObject(mutex, 20000), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(mutex));
  child.KillAndWait();
  CloseHandle(release);
  CloseHandle(mutex);
}

TEST(Semaphore, RefusesImpossibleCounts) {
  const struct {
    LONG initial;
    LONG maximum;
  } cases[] = {{-1, 1}, {2, 1}, {0, 0}, {0, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.initial) + "/" + std::to_string(c.maximum));
    SetLastError(0);
    EXPECT_EQ(CreateSemaphoreW(nullptr, c.initial, c.maximum, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
}

TEST(Semaphore, CountsBetweenZeroAndTheMaximum) {
  for (const Variant& variant : kVariants) {
    SCOPED_TRACE(variant.what);
    const std::wstring name = UniqueName(L"count");
    // Starts with 1 unit and a maximum of 2.
    HANDLE semaphore = CreateSemaphoreW(nullptr, 1, 2, NameFor(variant, name));
    ASSERT_NE(semaphore, nullptr);
    EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_TIMEOUT);
    LONG previous = -1;
    // The count goes from 0 to 2; previous reports the 0 it held before.
    EXPECT_TRUE(ReleaseSemaphore(semaphore, 2, &previous));
    EXPECT_EQ(previous, 0);
    previous = -1;
    SetLastError(0);
    // 2 + 1 would exceed the maximum of 2, so the release fails and leaves previous untouched.
    EXPECT_FALSE(ReleaseSemaphore(semaphore, 1, &previous));
    EXPECT_EQ(GetLastError(), ERROR_TOO_MANY_POSTS);
    EXPECT_EQ(previous, -1);
    SetLastError(0);
    // A release count of zero is refused.
    EXPECT_FALSE(ReleaseSemaphore(semaphore, 0, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // Two takes succeed and a third times out, which proves the count was exactly 2.
    EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_TIMEOUT);
    if (variant.named) {
      // The creator's maximum holds for later creators.
      HANDLE again = CreateSemaphoreW(nullptr, 5, 10, name.c_str());
      EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
      EXPECT_TRUE(ReleaseSemaphore(again, 2, nullptr));
      EXPECT_FALSE(ReleaseSemaphore(again, 1, nullptr));
      CloseHandle(again);
    }
    CloseHandle(semaphore);
  }
}

TEST(NamedSemaphore, ProcessesTakeTurns) {
  const std::wstring name = UniqueName(L"turns");
  const std::wstring startName = UniqueName(L"start");
  const std::string log = amwin::InstallRoot() + "/turns-" + std::to_string(getpid()) + ".log";
  std::filesystem::remove(log);
  HANDLE semaphore = CreateSemaphoreW(nullptr, 1, 1, name.c_str());
  // Manual reset, so one SetEvent lets both children start.
  HANDLE start = CreateEventW(nullptr, TRUE, FALSE, startName.c_str());
  ASSERT_NE(semaphore, nullptr);
  constexpr int kRounds = 25;
  // Each child opens everything, reports, waits for the start event, and then takes and gives back
  // the single unit 25 times.
  auto body = [&](int notify) {
    HANDLE own = OpenSemaphoreW(SYNCHRONIZE, FALSE, name.c_str());
    HANDLE go = OpenEventW(SYNCHRONIZE, FALSE, startName.c_str());
    const int fd = open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
    if (own == nullptr || go == nullptr || fd < 0) return 1;
    ForkedChild::Notify(notify);
    if (WaitForSingleObject(go, INFINITE) != WAIT_OBJECT_0) return 2;
    const std::string pid = std::to_string(getpid());
    const std::string enter = "enter " + pid + "\n";
    const std::string leave = "leave " + pid + "\n";
    for (int i = 0; i < kRounds; ++i) {
      if (WaitForSingleObject(own, INFINITE) != WAIT_OBJECT_0) return 3;
      if (write(fd, enter.data(), enter.size()) != static_cast<ssize_t>(enter.size())) return 4;
      sched_yield();  // give the other process every chance to come in between
      if (write(fd, leave.data(), leave.size()) != static_cast<ssize_t>(leave.size())) return 4;
      if (!ReleaseSemaphore(own, 1, nullptr)) return 5;
    }
    return 0;
  };
  ForkedChild first(body);
  ForkedChild second(body);
  ASSERT_TRUE(first.AwaitNotice());
  ASSERT_TRUE(second.AwaitNotice());
  // Set only after both children have reported, so they compete from their first round.
  SetEvent(start);
  EXPECT_EQ(first.Wait(), 0);
  EXPECT_EQ(second.Wait(), 0);

  const std::vector<std::string> lines = ReadLines(log);
  // 2 children × 25 rounds × 2 lines.
  ASSERT_EQ(lines.size(), 4u * kRounds);
  std::set<std::string> pids;
  for (size_t i = 0; i + 1 < lines.size(); i += 2) {
    ASSERT_EQ(lines[i].rfind("enter ", 0), 0u) << "line " << i;
    EXPECT_EQ(lines[i + 1], "leave " + lines[i].substr(6)) << "line " << i + 1;
    pids.insert(lines[i].substr(6));
  }
  // Both pids appear, so both processes got turns.
  EXPECT_EQ(pids.size(), 2u);
  CloseHandle(start);
  CloseHandle(semaphore);
  if (!HasFailure()) std::filesystem::remove(log);
}

TEST(NamedSemaphore, AKilledHolderGivesItsUnitBackOnce) {
  const std::wstring name = UniqueName(L"holder");
  HANDLE semaphore = CreateSemaphoreW(nullptr, 1, 1, name.c_str());
  ASSERT_NE(semaphore, nullptr);
  // The first pass lets the parent's wait reclaim the dead holder's unit. The second has the
  // parent give a unit back by hand first.
  for (bool releaseFirst : {false, true}) {
    SCOPED_TRACE(releaseFirst ? "released before anyone waits" : "a waiter reclaims the unit");
    ForkedChild child([&](int notify) {
      HANDLE own = OpenSemaphoreW(SYNCHRONIZE, FALSE, name.c_str());
      if (own == nullptr || WaitForSingleObject(own, INFINITE) != WAIT_OBJECT_0) return 1;
      ForkedChild::Notify(notify);
      pause();
      return 0;
    });
    ASSERT_TRUE(child.AwaitNotice());
    // The child holds the only unit.
    EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_TIMEOUT);
    child.KillAndWait();
    if (releaseFirst) {
      // Someone gives the unit back before the holder's death is noticed: it must not come back twice.
      LONG previous = -1;
      EXPECT_TRUE(ReleaseSemaphore(semaphore, 1, &previous));
      // Previous is still 0, so the dead holder's unit has not been credited yet.
      EXPECT_EQ(previous, 0);
    }
    // Exactly one unit can then be taken: the next zero-time wait times out, so the unit is not
    // counted twice.
    EXPECT_EQ(WaitForSingleObject(semaphore, 20000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_TIMEOUT);
    // Releasing 1 succeeds and a second fails against the maximum of 1, which leaves the count at
    // 1 for the next pass's child to take.
    EXPECT_TRUE(ReleaseSemaphore(semaphore, 1, nullptr));
    EXPECT_FALSE(ReleaseSemaphore(semaphore, 1, nullptr));
  }
  CloseHandle(semaphore);
}

TEST(NamedSemaphore, UnitsMissingFromTheStartComeOnlyFromARelease) {
  const std::wstring name = UniqueName(L"deficit");
  // Created with 0 of 1 units.
  HANDLE semaphore = CreateSemaphoreW(nullptr, 0, 1, name.c_str());
  ASSERT_NE(semaphore, nullptr);
  {
    // A process that took nothing gives nothing back when it dies.
    ForkedChild bystander([&](int notify) {
      if (OpenSemaphoreW(SYNCHRONIZE, FALSE, name.c_str()) == nullptr) return 1;
      ForkedChild::Notify(notify);
      pause();
      return 0;
    });
    ASSERT_TRUE(bystander.AwaitNotice());
    bystander.KillAndWait();
  }
  // The bystander's death added nothing: the semaphore still has no unit to give.
  EXPECT_EQ(WaitForSingleObject(semaphore, 100), WAIT_TIMEOUT);

  ForkedChild waiter([&](int notify) {
    HANDLE own = OpenSemaphoreW(SYNCHRONIZE, FALSE, name.c_str());
    if (own == nullptr) return 1;
    ForkedChild::Notify(notify);
    return WaitForSingleObject(own, INFINITE) == WAIT_OBJECT_0 ? 0 : 2;
  });
  ASSERT_TRUE(waiter.AwaitNotice());
  // This is the only way a unit appears, and the waiting child's wait then succeeds.
  EXPECT_TRUE(ReleaseSemaphore(semaphore, 1, nullptr));
  EXPECT_EQ(waiter.Wait(), 0);
  CloseHandle(semaphore);
}

}  // namespace
