// The message-log writer.
#include "Common/amACEFramework/amServiceEventLog.h"

#include "family/qel_system/CNTService.h"
#include "family/qelplatform/Tracer.h"

// A null text is traced as an empty string. TRUE means only that a service object was found to
// take the record.
BOOL amServiceEventLog::AddToMessageLog(LPCTSTR lpszText, WORD wType, DWORD dwId) {
  CNTService* service = CNTService::AfxGetService();
  if (service == nullptr) {
    Tracer::TraceError(L"ERROR: no service for message log record %u: %s", dwId, lpszText != nullptr ? lpszText : L"");
    return FALSE;
  }
  service->AddToMessageLog(lpszText, wType, dwId);
  return TRUE;
}
