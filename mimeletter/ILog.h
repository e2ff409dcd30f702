// The log object a message writes its service-log records through (message-table entries of the library's
// resource bundle). The rules host hands one in (CLogThreadLog serves the process's service log thread).
#pragma once

#include <cstdarg>

#include "family/ordalogging/LogCategories.h"
#include "platform/win/WinTypes.h"

class ILog {
 public:
  // The categories and severities the library's records are written with.
  static constexpr UINT kInfoCategory = LogCategory::kMimeLetterInfo, kErrorCategory = LogCategory::kMimeLetterError;
  static constexpr UINT kInfoSeverity = LogSeverity::kNormal, kErrorSeverity = LogSeverity::kNormal;

  virtual ~ILog();
  // `module` holds the message table; `args` are the insertion values of entry `messageId`.
  virtual void LogMessage(HMODULE module, UINT category, UINT severity, DWORD messageId, va_list args) = 0;
};
