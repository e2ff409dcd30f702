// The RAR decomposer; see CDecompRAR.h.
#include "mimeletter/CDecompRAR.h"

#include <algorithm>
#include <string>

#include "family/propstore/amSemaphoreLock.h"
#include "family/propstore/amSharedSemaphore.h"
#include "family/qelplatform/Tracer.h"
#include "platform/win/Handle.h"
#include "platform/win/WinProcess.h"

namespace {

constexpr uint32_t kShortestWaitSeconds = 10;
constexpr uint32_t kLongestWaitSeconds = 24 * 3600;
constexpr int kLongestLockName = 260;
constexpr uint32_t kExtractorWaitSeconds = 60;

// Closes a handle at scope end.
class ScopedHandle {
 public:
  explicit ScopedHandle(HANDLE handle) : m_handle(handle) {}
  ~ScopedHandle() {
    if (m_handle != nullptr) CloseHandle(m_handle);
  }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  HANDLE Get() const { return m_handle; }

 private:
  HANDLE m_handle;
};

}  // namespace

CDecompRAR::CDecompRAR() = default;
CDecompRAR::~CDecompRAR() = default;

CStringW CDecompRAR::LockName(const CStringW& commandLine) {
  CStringW name;
  name.Format(L"AM-%s-3FCA2A3B-5045-11d6-B89A-0002552A1CD7", commandLine.GetString());
  name.Replace(L"%d", L"");
  name.Remove(L' ');
  name.Replace(L'\\', L'_');
  name.Replace(L'/', L'_');
  return name.Left(kLongestLockName);
}

int32_t CDecompRAR::RunExtractorSerialised(const CStringW& commandLine) {
  amSharedSemaphore semaphore(LockName(commandLine));
  amSemaphoreLock lock(semaphore);
  return RunProcessAndWait(commandLine, kExtractorWaitSeconds);
}

int32_t CDecompRAR::RunProcessAndWait(const CStringW& commandLine, uint32_t waitSeconds) {
  std::wstring line(commandLine.GetString());
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS | CREATE_NEW_PROCESS_GROUP,
                      nullptr, nullptr, &startup, &info)) {
    Tracer::TraceError(L"DecompRAR - cannot start %s: %u", commandLine.GetString(), GetLastError());
    return -1;
  }
  ScopedHandle process(info.hProcess);
  ScopedHandle thread(info.hThread);
  const DWORD limitMs = std::clamp(waitSeconds, kShortestWaitSeconds, kLongestWaitSeconds) * 1000u;
  if (WaitForSingleObject(process.Get(), limitMs) != WAIT_OBJECT_0) {
    // Left running it would go on writing into the folder while the caller walks it. Its code becomes the
    // still-active one, unless it ended by itself in the meantime.
    Tracer::TraceError(L"DecompRAR - %s still running after %u s: ended", commandLine.GetString(), limitMs / 1000);
    TerminateProcessGroup(process.Get(), STILL_ACTIVE);
    WaitForSingleObject(process.Get(), INFINITE);
  }
  DWORD code = 0;
  if (!GetExitCodeProcess(process.Get(), &code)) return -1;
  return static_cast<int32_t>(code);
}
