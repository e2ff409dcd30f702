// Waiting for kernel objects: the dispatcher lock, wake words and WaitForSingleObject/WaitForMultipleObjects.
//
// A wait takes a snapshot of every object's wake word under the dispatcher lock, tries to take the objects,
// and when that fails sleeps in one futex_waitv call on all the words until one of them changes. Every state
// change increments the object's word under the lock and wakes its sleepers, so a change between the try and
// the sleep makes the sleep return at once. Words of named objects lie in memory shared with other processes.
#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/win/Handle.h"

namespace {

// Process-wide by nature, like the kernel's own dispatcher lock; never destroyed, because threads that end
// during process exit still release the mutexes they own.
std::mutex& DispatcherMutex() {
  static std::mutex* mutex = [] {
    auto* created = new std::mutex;
    pthread_atfork([] { DispatcherMutex().lock(); }, [] { DispatcherMutex().unlock(); },
                   [] { DispatcherMutex().unlock(); });
    return created;
  }();
  return *mutex;
}

int64_t MonotonicNanos() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

class Deadline {
 public:
  explicit Deadline(DWORD milliseconds)
      : infinite_(milliseconds == INFINITE), end_(MonotonicNanos() + int64_t{milliseconds} * 1000000) {}

  bool Expired() const { return !infinite_ && MonotonicNanos() >= end_; }

  // When to wake at the latest: the deadline, or `pollMs` from now when that comes first. False: never.
  bool WakeAt(uint32_t pollMs, timespec* at) const {
    int64_t wake = infinite_ ? INT64_MAX : end_;
    if (pollMs != 0) wake = std::min(wake, MonotonicNanos() + int64_t{pollMs} * 1000000);
    if (wake == INT64_MAX) return false;
    at->tv_sec = static_cast<time_t>(wake / 1000000000);
    at->tv_nsec = static_cast<long>(wake % 1000000000);
    return true;
  }

 private:
  bool infinite_;
  int64_t end_;
};

thread_local pid_t t_tid = 0;

using ObjectList = std::vector<std::shared_ptr<amwin::KernelObject>>;

DWORD TryAny(const ObjectList& objects, pid_t tid) {
  for (size_t i = 0; i < objects.size(); ++i) {
    const DWORD result = objects[i]->TryAcquire(tid);
    if (result != WAIT_TIMEOUT) return result + static_cast<DWORD>(i);
  }
  return WAIT_TIMEOUT;
}

// All or nothing: objects of other processes can refuse after saying they are signalled, so whatever was
// taken before a refusal is given back.
DWORD TryAll(const ObjectList& objects, pid_t tid) {
  for (const auto& object : objects) {
    if (!object->IsSignaled(tid)) return WAIT_TIMEOUT;
  }
  std::vector<DWORD> taken;
  for (const auto& object : objects) {
    const DWORD result = object->TryAcquire(tid);
    if (result == WAIT_TIMEOUT) {
      for (size_t j = taken.size(); j-- > 0;) objects[j]->Unacquire(tid, taken[j]);
      return WAIT_TIMEOUT;
    }
    taken.push_back(result);
  }
  for (size_t i = 0; i < taken.size(); ++i) {
    if (taken[i] == WAIT_ABANDONED) return WAIT_ABANDONED_0 + static_cast<DWORD>(i);
  }
  return WAIT_OBJECT_0;
}

void SleepBriefly(const timespec* until) {
  timespec pause{0, 2000000};
  if (until != nullptr) {
    const int64_t left = static_cast<int64_t>(until->tv_sec) * 1000000000 + until->tv_nsec - MonotonicNanos();
    if (left <= 0) return;
    if (left < pause.tv_nsec) pause.tv_nsec = static_cast<long>(left);
  }
  nanosleep(&pause, nullptr);
}

// Sleeps until a word differs from its snapshot, a wake, or `until`. Spurious returns are fine: the caller
// looks again.
void SleepOnWords(const std::vector<amwin::WakeWord>& words, const std::vector<uint32_t>& seen,
                  const timespec* until) {
  std::vector<futex_waitv> waiters(words.size());
  for (size_t i = 0; i < words.size(); ++i) {
    waiters[i].val = seen[i];
    waiters[i].uaddr = reinterpret_cast<uintptr_t>(words[i].word);
    waiters[i].flags = FUTEX_32 | (words[i].shared ? 0 : FUTEX_PRIVATE_FLAG);
    waiters[i].__reserved = 0;
  }
  const long rc = syscall(SYS_futex_waitv, waiters.data(), static_cast<unsigned>(waiters.size()), 0u, until,
                          CLOCK_MONOTONIC);
  if (rc >= 0 || errno == EAGAIN || errno == ETIMEDOUT || errno == EINTR) return;
  // A kernel without futex_waitv (before 5.16): look again every 2 ms.
  SleepBriefly(until);
}

DWORD WaitForObjects(const ObjectList& objects, bool waitAll, DWORD milliseconds) {
  const Deadline deadline(milliseconds);
  const pid_t tid = amwin::CurrentThreadTid();
  std::vector<amwin::WakeWord> words;
  uint32_t pollMs = 0;
  for (const auto& object : objects) {
    words.push_back(object->GetWakeWord());
    if (words.back().pollMs != 0 && (pollMs == 0 || words.back().pollMs < pollMs)) pollMs = words.back().pollMs;
  }
  std::vector<uint32_t> seen(words.size());
  for (;;) {
    {
      amwin::DispatcherLock lock;
      for (size_t i = 0; i < words.size(); ++i) seen[i] = std::atomic_ref<uint32_t>(*words[i].word).load();
      const DWORD result = waitAll ? TryAll(objects, tid) : TryAny(objects, tid);
      if (result != WAIT_TIMEOUT) return result;
    }
    if (deadline.Expired()) return WAIT_TIMEOUT;
    timespec until{};
    SleepOnWords(words, seen, deadline.WakeAt(pollMs, &until) ? &until : nullptr);
  }
}

// The objects behind the handles, or an empty list with the reason set.
ObjectList Reference(DWORD count, const HANDLE* handles) {
  ObjectList objects;
  for (DWORD i = 0; i < count; ++i) {
    std::shared_ptr<amwin::KernelObject> object = amwin::ReferenceHandle(handles[i]);
    if (!object || !object->IsWaitable()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return {};
    }
    objects.push_back(std::move(object));
  }
  return objects;
}

bool HasDuplicates(const ObjectList& objects) {
  for (size_t i = 0; i < objects.size(); ++i) {
    for (size_t j = i + 1; j < objects.size(); ++j) {
      if (objects[i] == objects[j]) return true;
    }
  }
  return false;
}

}  // namespace

namespace amwin {

DispatcherLock::DispatcherLock() { DispatcherMutex().lock(); }

DispatcherLock::~DispatcherLock() { DispatcherMutex().unlock(); }

void WakeWaiters(uint32_t* word, bool shared) {
  std::atomic_ref<uint32_t>(*word).fetch_add(1);
  syscall(SYS_futex, word, FUTEX_WAKE | (shared ? 0 : FUTEX_PRIVATE_FLAG), INT_MAX, nullptr, nullptr, 0);
}

pid_t CurrentThreadTid() {
  // Forgotten in a forked child, whose one thread has a new id.
  static const bool registered = pthread_atfork(nullptr, nullptr, [] { t_tid = 0; }) == 0;
  (void)registered;
  if (t_tid == 0) t_tid = gettid();
  return t_tid;
}

}  // namespace amwin

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  ObjectList objects = Reference(1, &handle);
  if (objects.empty()) return WAIT_FAILED;
  return WaitForObjects(objects, false, milliseconds);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || handles == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  ObjectList objects = Reference(count, handles);
  if (objects.empty()) return WAIT_FAILED;
  // Waiting for one object twice at once cannot be all-or-nothing; Windows refuses it too.
  if (waitAll && HasDuplicates(objects)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  return WaitForObjects(objects, waitAll != FALSE, milliseconds);
}
