// The log object over the process's service log thread: message-table records of the library's bundle go to the
// thread's log objects when their masks take the category.
#pragma once

#include "mimeletter/ILog.h"

class CLogThread;

class CLogThreadLog : public ILog {
 public:
  explicit CLogThreadLog(CLogThread* thread);
  void LogMessage(HMODULE module, UINT category, UINT severity, DWORD messageId, va_list args) override;

 private:
  CLogThread* m_pThread;
};
