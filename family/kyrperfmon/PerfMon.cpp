// The process's performance counters; see PerfMon.h.
#include "family/kyrperfmon/PerfMon.h"

#include <atomic>
#include <cerrno>
#include <mutex>

#include "family/kyrperfmon/CPerfCounterBlock.h"
#include "platform/win/Utf8.h"
#include "platform/win/WinError.h"
#include "platform/win/WinSystem.h"

namespace {

// One counter block per process by nature: every thread of the service counts into the same block, and
// a pointer handed out must stay valid until the process ends. The objects are never destroyed, so a
// thread still counting while static objects are torn down at exit never touches freed memory.
struct Counters {
  std::mutex openLock;
  CPerfCounterBlock* block = nullptr;
  LONG local[CPerfCounterBlock::kCounterCount] = {};
  std::atomic<LONG*> current{nullptr};
};

Counters& State() {
  static Counters* state = [] {
    Counters* made = new Counters;
    made->current.store(made->local);
    return made;
  }();
  return *state;
}

}  // namespace

BOOL PM_OpenPerformanceData(LPCTSTR lpszName) {
  Counters& state = State();
  std::lock_guard<std::mutex> hold(state.openLock);
  if (state.block != nullptr) return TRUE;
  std::wstring name = lpszName != nullptr && *lpszName != L'\0'
                          ? std::wstring(lpszName)
                          : amwin::FromUtf8(program_invocation_short_name);
  auto* block = new CPerfCounterBlock;
  if (!block->Create(CPerfCounterBlock::WriterPath(name))) {
    DWORD error = GetLastError();
    delete block;
    SetLastError(error);
    return FALSE;
  }
  LONG* published = block->GetCounter(0);
  for (DWORD i = 0; i < CPerfCounterBlock::kCounterCount; ++i) {
    std::atomic_ref<LONG>(published[i]).store(std::atomic_ref<LONG>(state.local[i]).load());
  }
  state.block = block;
  state.current.store(published);
  return TRUE;
}

LONG* PM_GetPerformanceCounterMemory(DWORD dwIndex) {
  if (dwIndex >= CPerfCounterBlock::kCounterCount) return nullptr;
  return State().current.load() + dwIndex;
}

BOOL PM_SetPerformanceCounter(DWORD dwIndex, LONG lValue) {
  LONG* counter = PM_GetPerformanceCounterMemory(dwIndex);
  if (counter == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  InterlockedExchange(counter, lValue);
  return TRUE;
}

LONG PM_GetPerformanceCounter(DWORD dwIndex) {
  LONG* counter = PM_GetPerformanceCounterMemory(dwIndex);
  return counter != nullptr ? std::atomic_ref<LONG>(*counter).load() : 0;
}
