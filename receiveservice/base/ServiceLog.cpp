// The receive service's message-table log records and the lookup of its message module.
#include "receiveservice/base/ServiceLog.h"

#include <atomic>
#include <cstdarg>

#include "family/ordalogging/CLogThread.h"
#include "family/qelregistry/QELRegistry.h"
#include "platform/resources/ResourceApi.h"

bool IsLogCategoryEnabled(UINT categoryMask) {
  CLogThread* logThread = CLogThread::Instance();
  return logThread != nullptr && logThread->CheckMask(categoryMask) != 0;
}

void LogResourceMessage(HMODULE module, UINT categoryMask, UINT level, DWORD messageId, ...) {
  CLogThread* logThread = CLogThread::Instance();
  if (logThread == nullptr || logThread->CheckMask(categoryMask) == 0) return;
  va_list args;
  va_start(args, messageId);
  logThread->LogResourceMessageV(module, categoryMask, level, messageId, args);
  va_end(args);
}

HMODULE GetMessageModuleHandle(const std::wstring& fallbackName, const std::wstring& path) {
  if (HMODULE module = GetModuleHandleW(path.c_str())) return module;
  if (!fallbackName.empty()) {
    if (HMODULE module = GetModuleHandleW(fallbackName.c_str())) return module;
  }
  // The program's own module: its bundle is the same ORDARCV_res.
  return GetModuleHandleW(L"ORDARCV.dll");
}

HMODULE GetReceiveMessageModule() {
  // Asked on every log call of every session: resolved once it is found (a bundle, once open, stays open).
  static std::atomic<HMODULE> found{nullptr};
  if (HMODULE module = found.load(std::memory_order_acquire)) return module;
  static const std::wstring path = QELRegistry::getResourceOnlyDLLPath(L"\\ORDARCV_res.dll");
  HMODULE module = GetMessageModuleHandle(std::wstring(), path);
  if (module != nullptr) found.store(module, std::memory_order_release);
  return module;
}
