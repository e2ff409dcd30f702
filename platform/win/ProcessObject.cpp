// Processes as kernel objects; see ProcessObject.h.
#include "platform/win/ProcessObject.h"

#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "platform/win/WinProcess.h"

namespace amwin::kobj {

namespace {

// A process that is not our child cannot announce its end; waiters look again this often.
constexpr uint32_t kOtherPollMs = 50;

// Our living children by pid, so that OpenProcess on one gives the object whose watcher knows its exit code.
// Process-wide by nature (children belong to the process); never destroyed.
struct Children {
  std::mutex mutex;
  std::unordered_map<pid_t, std::weak_ptr<ProcessObject>> byPid;
};

Children& TheChildren() {
  static Children* children = [] {
    auto* created = new Children;
    // A forked child has no children yet, and must not find its parent's lock taken.
    pthread_atfork([] { TheChildren().mutex.lock(); }, [] { TheChildren().mutex.unlock(); },
                   [] {
                     TheChildren().byPid.clear();
                     TheChildren().mutex.unlock();
                   });
    return created;
  }();
  return *children;
}

FILETIME Ticks(const timeval& span) {
  return amwin::FileTimeFromTicks(static_cast<ULONGLONG>(span.tv_sec) * 10000000u +
                                  static_cast<ULONGLONG>(span.tv_usec) * 10u);
}

DWORD ExitCodeOf(const siginfo_t& info) {
  if (info.si_code == CLD_EXITED) return static_cast<DWORD>(info.si_status);
  return 128u + static_cast<DWORD>(info.si_status);
}

}  // namespace

std::shared_ptr<ProcessObject> ProcessObject::AdoptChild(pid_t pid) {
  std::shared_ptr<ProcessObject> process(new ProcessObject(pid, Relation::kChild));
  GetSystemTimeAsFileTime(&process->created_);
  {
    Children& children = TheChildren();
    std::lock_guard<std::mutex> lock(children.mutex);
    children.byPid[pid] = process;
  }
  try {
    std::thread([process] { process->WatchChild(); }).detach();
  } catch (const std::system_error&) {
    Children& children = TheChildren();
    std::lock_guard<std::mutex> lock(children.mutex);
    children.byPid.erase(pid);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return process;
}

std::shared_ptr<ProcessObject> ProcessObject::Open(pid_t pid) {
  if (pid <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (pid == getpid()) return std::shared_ptr<ProcessObject>(new ProcessObject(pid, Relation::kSelf));
  {
    Children& children = TheChildren();
    std::lock_guard<std::mutex> lock(children.mutex);
    auto it = children.byPid.find(pid);
    if (it != children.byPid.end()) {
      if (std::shared_ptr<ProcessObject> child = it->second.lock()) return child;
    }
  }
  const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) {
    SetLastError(errno == ESRCH ? ERROR_INVALID_PARAMETER : amwin::WinErrorFromErrno(errno));
    return nullptr;
  }
  std::shared_ptr<ProcessObject> process(new ProcessObject(pid, Relation::kOther));
  process->pidfd_.Reset(fd);
  return process;
}

bool ProcessObject::Terminate(DWORD exitCode) {
  if (relation_ == Relation::kSelf) _exit(static_cast<int>(exitCode));
  DispatcherLock lock;
  LookAtOther();
  if (ended_) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  if (!SendKill()) return false;
  NoteTermination(exitCode);
  return true;
}

bool ProcessObject::TerminateGroup(DWORD exitCode) {
  DispatcherLock lock;
  // Until the watcher reaps the leader (which it does under this lock) its pid, and so the group id, cannot
  // be reused: the signal reaches the right group.
  if (relation_ != Relation::kChild || (!ended_ && getpgid(pid_) != pid_)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (ended_) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  if (kill(-pid_, SIGKILL) != 0) {
    SetLastError(amwin::WinErrorFromErrno(errno));
    return false;
  }
  NoteTermination(exitCode);
  return true;
}

// The first termination decides the code, as on Windows.
void ProcessObject::NoteTermination(DWORD exitCode) {
  if (terminating_) return;
  terminating_ = true;
  terminateCode_ = exitCode;
}

bool ProcessObject::GetExitCode(DWORD* exitCode) {
  DispatcherLock lock;
  LookAtOther();
  if (!ended_) {
    *exitCode = STILL_ACTIVE;
    return true;
  }
  if (!codeKnown_) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return false;
  }
  *exitCode = exitCode_;
  return true;
}

bool ProcessObject::IsWaitable() const { return true; }

bool ProcessObject::IsSignaled(pid_t) {
  LookAtOther();
  return ended_;
}

DWORD ProcessObject::TryAcquire(pid_t tid) { return IsSignaled(tid) ? WAIT_OBJECT_0 : WAIT_TIMEOUT; }

WakeWord ProcessObject::GetWakeWord() {
  return WakeWord{&wake_, false, relation_ == Relation::kOther ? kOtherPollMs : 0};
}

void ProcessObject::WatchChild() {
  // Wait without reaping first: until the child is reaped its pid cannot be reused, so a TerminateProcess
  // that comes in meanwhile cannot hit another process.
  siginfo_t info{};
  int rc;
  do {
    rc = waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT);
  } while (rc != 0 && errno == EINTR);
  {
    Children& children = TheChildren();
    std::lock_guard<std::mutex> lock(children.mutex);
    children.byPid.erase(pid_);
  }
  DispatcherLock lock;
  if (rc == 0) {
    // Reaped with its resource use: the CPU time a caller may charge to a budget.
    ::rusage usage{};
    int status = 0;
    if (wait4(pid_, &status, WNOHANG, &usage) == pid_) RecordChildTimes(usage);
    RecordChildEnd(info);
  }
  // Otherwise somebody else reaped the child: it has ended, but how is lost.
  ended_ = true;
  WakeWaiters(&wake_, false);
}

void ProcessObject::RecordChildEnd(const siginfo_t& info) {
  codeKnown_ = true;
  const bool killedByUs = terminating_ && info.si_code != CLD_EXITED && info.si_status == SIGKILL;
  exitCode_ = killedByUs ? terminateCode_ : ExitCodeOf(info);
}

void ProcessObject::RecordChildTimes(const ::rusage& usage) {
  timesKnown_ = true;
  GetSystemTimeAsFileTime(&exited_);
  kernel_ = Ticks(usage.ru_stime);
  user_ = Ticks(usage.ru_utime);
}

bool ProcessObject::GetTimes(FILETIME* creation, FILETIME* exit, FILETIME* kernel, FILETIME* user) {
  DispatcherLock lock;
  if (!timesKnown_) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return false;
  }
  *creation = created_;
  *exit = exited_;
  *kernel = kernel_;
  *user = user_;
  return true;
}

void ProcessObject::LookAtOther() {
  if (relation_ != Relation::kOther || ended_) return;
  pollfd entry{pidfd_.Get(), POLLIN, 0};
  if (poll(&entry, 1, 0) <= 0) return;
  ended_ = true;
  codeKnown_ = terminating_;
  exitCode_ = terminateCode_;
  WakeWaiters(&wake_, false);
}

bool ProcessObject::SendKill() {
  const int rc = relation_ == Relation::kOther ? static_cast<int>(syscall(SYS_pidfd_send_signal, pidfd_.Get(),
                                                                          SIGKILL, nullptr, 0))
                                               : kill(pid_, SIGKILL);
  if (rc == 0) return true;
  SetLastError(errno == EPERM ? ERROR_ACCESS_DENIED : amwin::WinErrorFromErrno(errno));
  return false;
}

}  // namespace amwin::kobj
