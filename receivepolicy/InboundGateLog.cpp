// The receive policy's log helper; see InboundGateLog.h.
#include "receivepolicy/InboundGateLog.h"

#include <atomic>
#include <cstdarg>

#include "family/ordalogging/CLogMessage.h"
#include "family/ordalogging/CLogThread.h"
#include "family/qelregistry/QELRegistry.h"
#include "platform/resources/ResourceApi.h"
#include "platform/win/WinError.h"

namespace inboundgate {

namespace {

void logMessageV(HMODULE module, UINT category, UINT severity, DWORD messageId, va_list args) {
  CLogThread* logThread = CLogThread::Instance();
  if (logThread == nullptr || logThread->CheckMask(category) == 0) return;
  logThread->LogMessage(CLogMessage::CreateV(category, module, severity, messageId, args));
}

// Keeps the caller's last error: a policy decision that logs must not change what the caller reads next.
class LastErrorKeeper {
 public:
  LastErrorKeeper() : m_saved(GetLastError()) {}
  ~LastErrorKeeper() { SetLastError(m_saved); }
  LastErrorKeeper(const LastErrorKeeper&) = delete;
  LastErrorKeeper& operator=(const LastErrorKeeper&) = delete;

 private:
  DWORD m_saved;
};

bool isInformation(DWORD messageId) { return (messageId >> 30) <= 1; }

}  // namespace

HMODULE messageModule() {
  // Asked for every policy record of every session: resolved once it is found (an open bundle stays open).
  static std::atomic<HMODULE> found{nullptr};
  if (HMODULE module = found.load(std::memory_order_acquire)) return module;
  const std::wstring path = QELRegistry::getResourceOnlyDLLPath(L"\\InboundGate_res.dll");
  HMODULE module = GetModuleHandleW(path.c_str());
  if (module == nullptr) module = GetModuleHandleW(L"InboundGate.dll");
  if (module != nullptr) found.store(module, std::memory_order_release);
  return module;
}

void logMessage(HMODULE module, UINT category, UINT severity, DWORD messageId, ...) {
  const LastErrorKeeper keeper;
  va_list args;
  va_start(args, messageId);
  logMessageV(module, category, severity, messageId, args);
  va_end(args);
}

void logPolicyMessage(DWORD messageId, ...) {
  const bool information = isInformation(messageId);
  const UINT category = information ? kLogCategoryInformation : kLogCategoryWarning;
  CLogThread* logThread = CLogThread::Instance();
  // The module is looked up only for a record that will be written.
  if (logThread == nullptr || logThread->CheckMask(category) == 0) return;
  const LastErrorKeeper keeper;
  va_list args;
  va_start(args, messageId);
  logMessageV(messageModule(), category, information ? kLogSeverityInformation : kLogSeverityWarning, messageId, args);
  va_end(args);
}

}  // namespace inboundgate
