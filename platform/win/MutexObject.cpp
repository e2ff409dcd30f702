// Mutexes; see MutexObject.h.
#include "platform/win/MutexObject.h"

#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <vector>

namespace amwin::kobj {

namespace {

constexpr uint32_t kSharedPollMs = 50;

// The mutexes the current thread owns; when the thread ends, they are abandoned rather than left owned
// by a thread that no longer exists. Touched only by the owning thread, under the dispatcher lock.
class OwnedMutexes {
 public:
  OwnedMutexes() = default;
  OwnedMutexes(const OwnedMutexes&) = delete;
  OwnedMutexes& operator=(const OwnedMutexes&) = delete;

  ~OwnedMutexes() {
    const pid_t tid = CurrentThreadTid();
    std::vector<std::weak_ptr<MutexObject>> left;
    left.swap(mutexes_);  // Abandon removes from the list
    std::vector<std::shared_ptr<MutexObject>> owned;
    {
      DispatcherLock lock;
      for (auto& weak : left) {
        if (std::shared_ptr<MutexObject> mutex = weak.lock()) {
          mutex->Abandon(tid);
          owned.push_back(std::move(mutex));  // dropped after the lock
        }
      }
    }
  }

  void Add(std::weak_ptr<MutexObject> mutex) { mutexes_.push_back(std::move(mutex)); }

  void Remove(const MutexObject* mutex) {
    std::erase_if(mutexes_, [mutex](const std::weak_ptr<MutexObject>& weak) {
      std::shared_ptr<MutexObject> held = weak.lock();
      return !held || held.get() == mutex;
    });
  }

 private:
  std::vector<std::weak_ptr<MutexObject>> mutexes_;
};

thread_local OwnedMutexes t_owned;

std::atomic_ref<uint32_t> OwnerPid(void* state) {
  return std::atomic_ref<uint32_t>(*static_cast<uint32_t*>(state));
}

bool TryFlock(int fd) {
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

}  // namespace

std::shared_ptr<MutexObject> MutexObject::CreateLocal(bool initialOwner) {
  std::shared_ptr<MutexObject> mutex(new MutexObject);
  if (initialOwner) mutex->BecomeOwner(CurrentThreadTid());
  return mutex;
}

std::shared_ptr<MutexObject> MutexObject::OpenShared(const std::string& stem, bool create, bool initialOwner,
                                                     bool* existed) {
  bool owned = false;
  // Taken while the object is being made, so no other process can come between.
  auto init = [&](SharedObjectFile& file) {
    if (initialOwner && TryFlock(file.OwnFd())) {
      OwnerPid(file.State()).store(static_cast<uint32_t>(getpid()));
      owned = true;
    }
    return true;
  };
  std::unique_ptr<SharedObjectFile> file = SharedObjectFile::Open(stem, ObjectKind::kMutex, create, init, existed);
  if (!file) return nullptr;
  std::shared_ptr<MutexObject> mutex(new MutexObject);
  mutex->file_ = std::move(file);
  if (owned) mutex->BecomeOwner(CurrentThreadTid());
  return mutex;
}

// Closing the files drops the flock; the owner mark stays, so a mutex destroyed while owned is abandoned.
MutexObject::~MutexObject() = default;

bool MutexObject::Release(pid_t tid) {
  if (owner_ != tid || tid == 0) {
    SetLastError(ERROR_NOT_OWNER);
    return false;
  }
  if (--recursion_ == 0) GiveUp(false);
  return true;
}

void MutexObject::Abandon(pid_t tid) {
  if (owner_ != tid) return;
  recursion_ = 0;
  GiveUp(true);
}

bool MutexObject::IsWaitable() const { return true; }

bool MutexObject::IsSignaled(pid_t tid) { return owner_ == 0 || owner_ == tid; }

DWORD MutexObject::TryAcquire(pid_t tid) {
  if (owner_ == tid) {
    ++recursion_;
    return WAIT_OBJECT_0;
  }
  if (owner_ != 0) return WAIT_TIMEOUT;
  bool abandoned = abandoned_;
  if (file_ && !TakeShared(&abandoned)) return WAIT_TIMEOUT;
  abandoned_ = false;
  BecomeOwner(tid);
  return abandoned ? WAIT_ABANDONED : WAIT_OBJECT_0;
}

void MutexObject::Unacquire(pid_t tid, DWORD how) {
  if (owner_ != tid) return;
  if (--recursion_ == 0) GiveUp(how == WAIT_ABANDONED);
}

WakeWord MutexObject::GetWakeWord() {
  if (file_) return WakeWord{file_->WakeWord(), true, kSharedPollMs};
  return WakeWord{&localWake_, false, 0};
}

void MutexObject::BecomeOwner(pid_t tid) {
  owner_ = tid;
  recursion_ = 1;
  t_owned.Add(std::static_pointer_cast<MutexObject>(shared_from_this()));
}

void MutexObject::GiveUp(bool abandoned) {
  owner_ = 0;
  recursion_ = 0;
  t_owned.Remove(this);
  if (file_) {
    GiveUpShared(abandoned);
  } else {
    abandoned_ = abandoned;
    WakeWaiters(&localWake_, false);
  }
}

bool MutexObject::TakeShared(bool* abandoned) {
  if (!TryFlock(file_->OwnFd())) return false;
  // A mark left by the previous owner means it ended without releasing.
  *abandoned = OwnerPid(file_->State()).exchange(static_cast<uint32_t>(getpid())) != 0;
  return true;
}

void MutexObject::GiveUpShared(bool abandoned) {
  if (!abandoned) OwnerPid(file_->State()).store(0);
  ::flock(file_->OwnFd(), LOCK_UN);
  WakeWaiters(file_->WakeWord(), true);
}

}  // namespace amwin::kobj
