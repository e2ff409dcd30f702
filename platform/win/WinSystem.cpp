// Computer name, thread and process ids, sleeping; see WinSystem.h.
#include "platform/win/WinSystem.h"

#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "platform/win/CodePage.h"
#include "platform/win/Utf8.h"
#include "platform/win/WinError.h"

namespace {

// The host name up to its first dot; empty with the last error set when the kernel will not say.
bool ShortHostName(std::string& out) {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) {
    amwin::SetLastErrorFromErrno();
    return false;
  }
  out = name;
  out = out.substr(0, out.find('.'));
  return true;
}

// Copies `name` and its terminator when it fits; Windows' ERROR_BUFFER_OVERFLOW contract otherwise.
template <class Char>
BOOL CopyName(const std::basic_string<Char>& name, Char* buffer, LPDWORD size) {
  if (size == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const DWORD needed = static_cast<DWORD>(name.size()) + 1;
  if (buffer == nullptr || *size < needed) {
    *size = needed;
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return FALSE;
  }
  std::memcpy(buffer, name.c_str(), sizeof(Char) * needed);
  *size = needed - 1;
  return TRUE;
}

}  // namespace

BOOL GetComputerNameW(LPWSTR buffer, LPDWORD size) {
  std::string name;
  if (!ShortHostName(name)) return FALSE;
  return CopyName(amwin::FromUtf8(name), buffer, size);
}

BOOL GetComputerNameA(LPSTR buffer, LPDWORD size) {
  std::string name;
  if (!ShortHostName(name)) return FALSE;
  return CopyName(amwin::WideToNarrow(amwin::FromUtf8(name), CP_ACP), buffer, size);
}

DWORD GetCurrentThreadId() { return static_cast<DWORD>(gettid()); }

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

void Sleep(DWORD milliseconds) {
  if (milliseconds == 0) {
    sched_yield();
    return;
  }
  if (milliseconds == INFINITE) {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

DWORD SleepEx(DWORD milliseconds, BOOL) {
  Sleep(milliseconds);
  return 0;
}
