// A semaphore: a count between 0 and a maximum; a wait takes one unit, a release gives units back.
// Named semaphores keep the count in a SharedObjectFile. A unit taken by a wait is booked to the taking
// process in a slot of the shared state, and the process holds an open-file-description lock on the byte of
// that slot in the ".own" file. A booked slot whose byte is no longer locked belongs to a process that died (or
// closed the semaphore), and its units go back to the count.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/win/Handle.h"
#include "platform/win/SharedObjectFile.h"

namespace amwin::kobj {

class SemaphoreObject : public KernelObject {
 public:
  // The caller checks 0 <= initial <= maximum, maximum > 0.
  static std::shared_ptr<SemaphoreObject> CreateLocal(int32_t initial, int32_t maximum);
  // Null with the last error set; see SharedObjectFile::Open.
  static std::shared_ptr<SemaphoreObject> OpenShared(const std::string& stem, bool create, int32_t initial,
                                                     int32_t maximum, bool* existed);

  // Needs the dispatcher lock. False with ERROR_TOO_MANY_POSTS when the count would pass the maximum.
  bool Release(int32_t count, int32_t* previous);

  bool IsWaitable() const override;
  bool IsSignaled(pid_t tid) override;
  DWORD TryAcquire(pid_t tid) override;
  void Unacquire(pid_t tid, DWORD how) override;
  WakeWord GetWakeWord() override;

 private:
  static constexpr int kSlots = 1024;
  struct SharedState {
    int32_t maximum;
    int32_t count;
    int32_t booked[kSlots];  // units taken by the process that locks the slot's byte
  };
  static_assert(sizeof(SharedState) <= SharedObjectFile::kStateSize);

  SemaphoreObject() = default;
  SharedState& Shared() const;
  bool TakeShared();
  void GiveBackShared();
  bool ReleaseShared(int32_t count, int32_t* previous);
  bool ClaimSlot(SharedState& state);
  void ReclaimDead(SharedState& state);
  void Unbook(SharedState& state, int64_t units);

  int32_t count_ = 0;
  int32_t maximum_ = 0;
  uint32_t localWake_ = 0;
  std::unique_ptr<SharedObjectFile> file_;
  int slot_ = -1;
};

}  // namespace amwin::kobj
