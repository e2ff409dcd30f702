// Semaphores; see SemaphoreObject.h.
#include "platform/win/SemaphoreObject.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>

namespace amwin::kobj {

namespace {

constexpr uint32_t kSharedPollMs = 50;

struct flock SlotLock(short type, int slot) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = slot;
  lock.l_len = 1;
  return lock;
}

bool LockSlot(int fd, int slot) {
  struct flock lock = SlotLock(F_WRLCK, slot);
  int rc;
  do {
    rc = ::fcntl(fd, F_OFD_SETLK, &lock);
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

// Whether another open file description holds the slot's byte; our own lock never shows here.
bool SlotHeldElsewhere(int fd, int slot) {
  struct flock lock = SlotLock(F_WRLCK, slot);
  if (::fcntl(fd, F_OFD_GETLK, &lock) != 0) return true;  // when in doubt, leave the units booked
  return lock.l_type != F_UNLCK;
}

}  // namespace

std::shared_ptr<SemaphoreObject> SemaphoreObject::CreateLocal(int32_t initial, int32_t maximum) {
  std::shared_ptr<SemaphoreObject> semaphore(new SemaphoreObject);
  semaphore->count_ = initial;
  semaphore->maximum_ = maximum;
  return semaphore;
}

std::shared_ptr<SemaphoreObject> SemaphoreObject::OpenShared(const std::string& stem, bool create,
                                                             int32_t initial, int32_t maximum, bool* existed) {
  auto init = [&](SharedObjectFile& file) {
    auto* state = static_cast<SharedState*>(file.State());
    state->maximum = maximum;
    state->count = initial;
    return true;
  };
  std::unique_ptr<SharedObjectFile> file =
      SharedObjectFile::Open(stem, ObjectKind::kSemaphore, create, init, existed);
  if (!file) return nullptr;
  std::shared_ptr<SemaphoreObject> semaphore(new SemaphoreObject);
  semaphore->file_ = std::move(file);
  return semaphore;
}

bool SemaphoreObject::Release(int32_t count, int32_t* previous) {
  if (file_) return ReleaseShared(count, previous);
  if (count > maximum_ - count_) {
    SetLastError(ERROR_TOO_MANY_POSTS);
    return false;
  }
  *previous = count_;
  count_ += count;
  WakeWaiters(&localWake_, false);
  return true;
}

bool SemaphoreObject::IsWaitable() const { return true; }

// A named one may have units of a dead holder to reclaim, which only an attempt finds out.
bool SemaphoreObject::IsSignaled(pid_t) { return file_ != nullptr || count_ > 0; }

DWORD SemaphoreObject::TryAcquire(pid_t) {
  if (file_) return TakeShared() ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
  if (count_ == 0) return WAIT_TIMEOUT;
  --count_;
  return WAIT_OBJECT_0;
}

void SemaphoreObject::Unacquire(pid_t, DWORD) {
  if (file_) {
    GiveBackShared();
  } else {
    ++count_;
    WakeWaiters(&localWake_, false);
  }
}

WakeWord SemaphoreObject::GetWakeWord() {
  if (file_) return WakeWord{file_->WakeWord(), true, kSharedPollMs};
  return WakeWord{&localWake_, false, 0};
}

SemaphoreObject::SharedState& SemaphoreObject::Shared() const {
  return *static_cast<SharedState*>(file_->State());
}

bool SemaphoreObject::TakeShared() {
  SharedObjectFile::Guard guard(*file_);
  if (!guard.Held()) return false;  // another process keeps the state: the wait goes on, bounded by its caller
  SharedState& state = Shared();
  if (state.count == 0) ReclaimDead(state);
  if (state.count == 0) return false;
  // Without a slot a unit could not come back if this process died; 1024 processes holding units of one
  // semaphore at once is far beyond any use, so the wait just goes on.
  if (slot_ < 0 && !ClaimSlot(state)) return false;
  --state.count;
  ++state.booked[slot_];
  return true;
}

void SemaphoreObject::GiveBackShared() {
  {
    SharedObjectFile::Guard guard(*file_);
    if (!guard.Held()) return;  // not changed under another process's hold: its holder keeps the unit
    SharedState& state = Shared();
    ++state.count;
    if (slot_ >= 0 && state.booked[slot_] > 0) --state.booked[slot_];
  }
  WakeWaiters(file_->WakeWord(), true);
}

bool SemaphoreObject::ReleaseShared(int32_t count, int32_t* previous) {
  {
    SharedObjectFile::Guard guard(*file_);
    if (!guard.Held()) {
      SetLastError(ERROR_BUSY);
      return false;
    }
    SharedState& state = Shared();
    if (count > state.maximum - state.count) {
      SetLastError(ERROR_TOO_MANY_POSTS);
      return false;
    }
    *previous = state.count;
    state.count += count;
    int64_t booked = 0;
    for (int32_t units : state.booked) booked += units;
    // Units back in the count are nobody's any more; without this a holder that died later would return
    // them a second time.
    const int64_t excess = int64_t{state.count} + booked - state.maximum;
    if (excess > 0) Unbook(state, excess);
  }
  WakeWaiters(file_->WakeWord(), true);
  return true;
}

bool SemaphoreObject::ClaimSlot(SharedState& state) {
  for (int slot = 0; slot < kSlots; ++slot) {
    if (!LockSlot(file_->OwnFd(), slot)) continue;
    // An unlocked slot with units booked was left by a process that ended.
    state.count = std::min(state.maximum, state.count + state.booked[slot]);
    state.booked[slot] = 0;
    slot_ = slot;
    return true;
  }
  return false;
}

void SemaphoreObject::ReclaimDead(SharedState& state) {
  for (int slot = 0; slot < kSlots; ++slot) {
    if (slot == slot_ || state.booked[slot] == 0 || SlotHeldElsewhere(file_->OwnFd(), slot)) continue;
    state.count = std::min(state.maximum, state.count + state.booked[slot]);
    state.booked[slot] = 0;
  }
}

void SemaphoreObject::Unbook(SharedState& state, int64_t units) {
  auto take = [&](int slot) {
    const int32_t n = static_cast<int32_t>(std::min<int64_t>(units, state.booked[slot]));
    state.booked[slot] -= n;
    units -= n;
  };
  if (slot_ >= 0) take(slot_);
  for (int slot = 0; slot < kSlots && units > 0; ++slot) take(slot);
}

}  // namespace amwin::kobj
