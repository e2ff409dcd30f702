// A process as a kernel object: signalled when the process has ended. Children started by CreateProcessW are
// watched by a thread of their own that reaps them as they end, so none is left a zombie; other processes are
// looked at through a pidfd whenever someone asks.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>

#include <memory>

#include "platform/win/Handle.h"
#include "platform/win/OwnedFd.h"
#include "platform/win/WinTime.h"

namespace amwin::kobj {

class ProcessObject : public KernelObject {
 public:
  // Takes charge of a child just started. Null (ERROR_NOT_ENOUGH_MEMORY) when no watcher thread can be
  // started; the caller then has to end and reap the child itself.
  static std::shared_ptr<ProcessObject> AdoptChild(pid_t pid);
  // Any process: a child of ours gives its object; this process gives one that is never signalled.
  // Null with the last error set.
  static std::shared_ptr<ProcessObject> Open(pid_t pid);

  pid_t Pid() const { return pid_; }
  bool Terminate(DWORD exitCode);
  // A child leading its own process group: the whole group.
  bool TerminateGroup(DWORD exitCode);
  bool GetExitCode(DWORD* exitCode);
  // A child's start, end and CPU times, known once it has ended; ERROR_NOT_SUPPORTED before that and for
  // other processes.
  bool GetTimes(FILETIME* creation, FILETIME* exit, FILETIME* kernel, FILETIME* user);

  bool IsWaitable() const override;
  bool IsSignaled(pid_t tid) override;
  DWORD TryAcquire(pid_t tid) override;
  WakeWord GetWakeWord() override;

 private:
  enum class Relation { kChild, kOther, kSelf };

  ProcessObject(pid_t pid, Relation relation) : pid_(pid), relation_(relation) {}
  void WatchChild();
  void RecordChildEnd(const siginfo_t& info);
  void RecordChildTimes(const ::rusage& usage);
  void LookAtOther();
  bool SendKill();
  void NoteTermination(DWORD exitCode);

  const pid_t pid_;
  const Relation relation_;
  OwnedFd pidfd_;  // other processes only
  // Under the dispatcher lock:
  bool ended_ = false;
  bool codeKnown_ = false;
  DWORD exitCode_ = 0;
  bool terminating_ = false;
  DWORD terminateCode_ = 0;
  uint32_t wake_ = 0;
  bool timesKnown_ = false;
  FILETIME created_{};
  FILETIME exited_{};
  FILETIME kernel_{};
  FILETIME user_{};
};

}  // namespace amwin::kobj
