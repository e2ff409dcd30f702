// The log object a message writes its service-log records through (message-table entries of the library's
// resource bundle). The rules host hands one in (CLogThreadLog serves the process's service log thread).
#pragma once

#include <cstdarg>

#include "platform/win/WinTypes.h"

class ILog {
 public:
  // The categories and severities the library's records are written with.
  static constexpr UINT kInfoCategory = 0x800007, kErrorCategory = 0x200007;
  static constexpr UINT kInfoSeverity = 2, kErrorSeverity = 2;

  virtual ~ILog();
  // `module` holds the message table; `args` are the insertion values of entry `messageId`.
  virtual void LogMessage(HMODULE module, UINT category, UINT severity, DWORD messageId, va_list args) = 0;
};
