// The send service's "Requeuing Scheme" page: four retry stages (every N minutes, M times, optionally
// telling the sender after a number of the stage's retries) and whether dead messages are deleted. A
// summary under the stages shows the total retry time and when the sender is told; totals are 64-bit, so
// 999999 minutes times 999999 retries in every stage is shown right.
#pragma once

#include <array>
#include <cstdint>

#include "monitor/core/CSettingsPage.h"

class CSendServiceParams;

class CRequeueIntervalConfig : public CSettingsPage {
  DECLARE_DYNCREATE(CRequeueIntervalConfig)

 public:
  enum { IDD = 222 };
  // Stage n's interval, count, notification switch, notification count and retries are kInterval<n> and so on.
  enum Control { kSummary = 1112, kDeleteDead = 1064,
                 kInterval1 = 1114, kInterval2 = 1074, kInterval3 = 1076, kInterval4 = 1078,
                 kCount1 = 1113, kCount2 = 1073, kCount3 = 1075, kCount4 = 1077,
                 kNotify1 = 1236, kNotify2 = 1084, kNotify3 = 1085, kNotify4 = 1086,
                 kNotifyAfter1 = 1232, kNotifyAfter2 = 1233, kNotifyAfter3 = 1234, kNotifyAfter4 = 1235,
                 kRetries1 = 1237, kRetries2 = 1238, kRetries3 = 1239, kRetries4 = 1240 };
  static constexpr int kStages = 4;
  explicit CRequeueIntervalConfig(CWnd* parent = nullptr);

  void SetData(CSendServiceParams* params);

  struct Stage {
    UINT interval = 0;  // minutes
    UINT count = 0;
    int notify = FALSE;
    int notifyAfter = 1;
  };
  // The summary text and its number of lines (2, plus one per notification).
  static CString Summary(const std::array<Stage, kStages>& stages, int& lines);

  std::array<Stage, kStages> m_stages;
  int m_bDeleteDead = FALSE;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  LRESULT OnApply(WPARAM, LPARAM) override;
  // An interval or a count typed: a count re-enables its stage's notification.
  void OnStageEditChange(UINT id);
  void OnFieldLeft(UINT id);
  void OnNotifySwitch(UINT id);
  void OnNotifyAfterChange(UINT id);
  void OnDeleteSwitch();
  DECLARE_MESSAGE_MAP()

 private:
  void EnableStage(int stage);
  void ShowSummary();
  void FitSummary(int lines);

  CSendServiceParams* m_params = nullptr;
  RECT m_summaryArea{};
  bool m_exchanging = false;
};
