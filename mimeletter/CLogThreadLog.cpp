// The log object over the service log thread; see CLogThreadLog.h.
#include "mimeletter/CLogThreadLog.h"

#include "family/ordalogging/CLogThread.h"

CLogThreadLog::CLogThreadLog(CLogThread* thread) : m_pThread(thread) {}

void CLogThreadLog::LogMessage(HMODULE module, UINT category, UINT severity, DWORD messageId, va_list args) {
  if (m_pThread != nullptr) m_pThread->LogResourceMessageV(module, category, severity, messageId, args);
}
