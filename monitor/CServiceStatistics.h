// The last statistics a service reported to the console: the receive counters (texts, as the service sends
// them), the rules counters, the send and Exchange totals, per-queue counts and spare values. Each is filled
// from the status answer value of the same name by the service's parameter class. Serialisable, in the
// layout the console stores.
#pragma once

#include "monitor/CQueueStatsMap.h"
#include "platform/afx/CObject.h"
#include "platform/afx/CString.h"

class CServiceStatistics : public CObject {
  DECLARE_SERIAL(CServiceStatistics)

 public:
  static constexpr int kExtraValues = 48;

  CServiceStatistics();
  ~CServiceStatistics() override;
  CServiceStatistics(const CServiceStatistics&) = delete;
  CServiceStatistics& operator=(const CServiceStatistics&) = delete;

  // Archive form: TotalConnections, DeniedConnections, TotalMessages, TotalMB (strings), the three totals,
  // UpTime, ActiveThreads, TotalMsgs, TotalIsolated, TotalAllowed, TotalDiscarded, TotalMsgs60,
  // TotalIsolated60, TotalAllowed60, TotalDiscarded60, TotalDelayed, TotalDelayed60, CurrentIsolated,
  // CurrentDelayed, EnabledRules, TotalPending, Paused, the 48 spare values, then the queue map.
  void Serialize(CArchive& ar) override;

  int m_nActiveThreads = 0;
  CString m_strUpTime;
  int m_nPaused = 0;
  CString m_strDeniedConnections{L"0"};
  CString m_strTotalConnections{L"0"};
  CString m_strTotalMessages{L"0"};
  CString m_strTotalMB{L"0"};
  // The rules service's counters; TotalMsgs also holds the Exchange service's TotalProcessed.
  int m_nTotalMsgs = 0;
  int m_nTotalIsolated = 0;
  int m_nTotalAllowed = 0;
  int m_nTotalDiscarded = 0;
  int m_nTotalDelayed = 0;
  int m_nTotalMsgs60 = 0;
  int m_nTotalIsolated60 = 0;
  int m_nTotalAllowed60 = 0;
  int m_nTotalDiscarded60 = 0;
  int m_nTotalDelayed60 = 0;
  int m_nCurrentIsolated = 0;
  int m_nCurrentDelayed = 0;
  int m_nEnabledRules = 0;
  int m_nTotalPending = 0;
  CQueueStatsMap m_mapQueueStats;
  int m_nExtra[kExtraValues] = {};
  // First: the send service's TotalPending, the Exchange service's TotalQueued. Second: the send service's
  // TotalQueued. Third: the send service's TotalDead, the Exchange service's TotalErrors.
  int m_nTotal1 = 0;
  int m_nTotal2 = 0;
  int m_nTotal3 = 0;
};
