// A mutex: owned by one thread at a time, recursively (the owner may take it again and must release it as
// often). A mutex whose owner ends without releasing it is abandoned: the next owner's wait says
// WAIT_ABANDONED. Named mutexes are owned between processes through an exclusive flock on their ".own" file,
// which the kernel drops when the owning process dies; the shared state remembers an owner that did not
// release, which is how the next owner learns that the mutex was abandoned.
#pragma once

#include <memory>
#include <string>

#include "platform/win/Handle.h"
#include "platform/win/SharedObjectFile.h"

namespace amwin::kobj {

class MutexObject : public KernelObject {
 public:
  static std::shared_ptr<MutexObject> CreateLocal(bool initialOwner);
  // Null with the last error set; see SharedObjectFile::Open. `initialOwner` counts only when it is created.
  static std::shared_ptr<MutexObject> OpenShared(const std::string& stem, bool create, bool initialOwner,
                                                 bool* existed);
  ~MutexObject() override;

  // The following need the dispatcher lock.
  // False (ERROR_NOT_OWNER) unless thread `tid` owns the mutex.
  bool Release(pid_t tid);
  // Thread `tid` ended while owning the mutex.
  void Abandon(pid_t tid);

  bool IsWaitable() const override;
  bool IsSignaled(pid_t tid) override;
  DWORD TryAcquire(pid_t tid) override;
  void Unacquire(pid_t tid, DWORD how) override;
  WakeWord GetWakeWord() override;

 private:
  // In the shared file: the owning process's id while owned; left in place when the owner ends unreleased.
  struct SharedState {
    uint32_t ownerPid;
  };

  MutexObject() = default;
  void BecomeOwner(pid_t tid);
  void GiveUp(bool abandoned);
  bool TakeShared(bool* abandoned);
  void GiveUpShared(bool abandoned);

  pid_t owner_ = 0;
  uint32_t recursion_ = 0;
  bool abandoned_ = false;  // unnamed mutexes only
  uint32_t localWake_ = 0;
  std::unique_ptr<SharedObjectFile> file_;
};

}  // namespace amwin::kobj
