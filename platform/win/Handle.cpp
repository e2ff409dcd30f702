// The process's handle table and the handle functions; see Handle.h.
#include "platform/win/Handle.h"

#include <pthread.h>

#include <mutex>
#include <unordered_map>
#include <utility>

namespace {

// The table is process-wide by nature: a HANDLE means something only within its process. It is never
// destroyed, so handles stay valid while static objects of other libraries are torn down.
class HandleTable {
 public:
  static HandleTable& Instance() {
    static HandleTable* table = Create();
    return *table;
  }

  HANDLE Insert(std::shared_ptr<amwin::KernelObject> object) {
    std::lock_guard<std::mutex> lock(mutex_);
    const uintptr_t value = next_;
    next_ += 4;  // multiples of four, as Windows hands them out; never reused
    entries_.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
  }

  std::shared_ptr<amwin::KernelObject> Find(HANDLE handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = entries_.find(reinterpret_cast<uintptr_t>(handle));
    return it == entries_.end() ? nullptr : it->second;
  }

  // The removed object is handed back so that its last reference drops outside the lock.
  std::shared_ptr<amwin::KernelObject> Remove(HANDLE handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = entries_.find(reinterpret_cast<uintptr_t>(handle));
    if (it == entries_.end()) return nullptr;
    std::shared_ptr<amwin::KernelObject> object = std::move(it->second);
    entries_.erase(it);
    return object;
  }

 private:
  static HandleTable* Create() {
    auto* table = new HandleTable;
    // A fork while another thread holds the table lock would leave the child's table locked for good.
    pthread_atfork([] { Instance().mutex_.lock(); }, [] { Instance().mutex_.unlock(); },
                   [] { Instance().mutex_.unlock(); });
    return table;
  }

  std::mutex mutex_;
  std::unordered_map<uintptr_t, std::shared_ptr<amwin::KernelObject>> entries_;
  uintptr_t next_ = 0x100;
};

bool IsCurrentProcessPseudoHandle(HANDLE handle) { return handle == INVALID_HANDLE_VALUE; }

}  // namespace

namespace amwin {

KernelObject::~KernelObject() = default;

bool KernelObject::IsWaitable() const { return false; }

bool KernelObject::IsSignaled(pid_t) { return false; }

DWORD KernelObject::TryAcquire(pid_t) { return WAIT_TIMEOUT; }

void KernelObject::Unacquire(pid_t, DWORD) {}

WakeWord KernelObject::GetWakeWord() { return WakeWord{}; }

HANDLE InsertHandle(std::shared_ptr<KernelObject> object) {
  if (!object) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return HandleTable::Instance().Insert(std::move(object));
}

std::shared_ptr<KernelObject> ReferenceHandle(HANDLE handle) {
  std::shared_ptr<KernelObject> object;
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) object = HandleTable::Instance().Find(handle);
  if (!object) SetLastError(ERROR_INVALID_HANDLE);
  return object;
}

}  // namespace amwin

BOOL CloseHandle(HANDLE handle) {
  std::shared_ptr<amwin::KernelObject> object;
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) object = HandleTable::Instance().Remove(handle);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, LPHANDLE target, DWORD,
                     BOOL, DWORD options) {
  if (!IsCurrentProcessPseudoHandle(sourceProcess) || !IsCurrentProcessPseudoHandle(targetProcess)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  std::shared_ptr<amwin::KernelObject> object = amwin::ReferenceHandle(source);
  if (!object) return FALSE;
  // As on Windows, DUPLICATE_CLOSE_SOURCE closes the source whatever else happens.
  if ((options & DUPLICATE_CLOSE_SOURCE) != 0) CloseHandle(source);
  if (target == nullptr) {
    if ((options & DUPLICATE_CLOSE_SOURCE) != 0) return TRUE;
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *target = amwin::InsertHandle(std::move(object));
  return TRUE;
}
