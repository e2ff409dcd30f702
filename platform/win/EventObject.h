// An event: manual-reset (stays signalled until reset) or auto-reset (a successful wait resets it).
// Unnamed events live in this process; named ones keep their state in a SharedObjectFile.
#pragma once

#include <memory>
#include <string>

#include "platform/win/Handle.h"
#include "platform/win/SharedObjectFile.h"

namespace amwin::kobj {

class EventObject : public KernelObject {
 public:
  static std::shared_ptr<EventObject> CreateLocal(bool manualReset, bool initialState);
  // Null with the last error set; see SharedObjectFile::Open.
  static std::shared_ptr<EventObject> OpenShared(const std::string& stem, bool create, bool manualReset,
                                                 bool initialState, bool* existed);

  void Set();
  void Reset();

  bool IsWaitable() const override;
  bool IsSignaled(pid_t tid) override;
  DWORD TryAcquire(pid_t tid) override;
  void Unacquire(pid_t tid, DWORD how) override;
  WakeWord GetWakeWord() override;

 private:
  // Laid out alike in this process and in the shared file.
  struct State {
    uint32_t manualReset;
    uint32_t signaled;
  };

  EventObject() = default;

  State local_{};
  uint32_t localWake_ = 0;
  std::unique_ptr<SharedObjectFile> file_;
  State* state_ = &local_;
  uint32_t* wake_ = &localWake_;
};

}  // namespace amwin::kobj
