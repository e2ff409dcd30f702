// The "Denial of Service Detection" page: the switch, the incomplete sessions one IP may open per hour, the
// action (log only, or deny the IP for some hours) and the servers excluded. Edits ReceiveServiceConfig
// through CReceiveServiceParams on apply only, and only when something changed.
#pragma once

#include "family/sysconfig/DomainList.h"
#include "monitor/core/CSettingsPage.h"

class CReceiveServiceParams;

class CDosDetectionDlg : public CSettingsPage {
  DECLARE_DYNCREATE(CDosDetectionDlg)

 public:
  enum { IDD = 21014 };
  enum Control { kEnable = 1124, kSessions = 1044, kSpin = 1125, kLogOnly = 1126, kDeny = 1132, kHours = 1137,
                 kHoursLabel = 1153, kSessionsLabel = 1152, kExclude = 3030 };
  explicit CDosDetectionDlg(CWnd* parent = nullptr);

  void SetData(CReceiveServiceParams* params);

  int m_bEnabled = FALSE;
  UINT m_nAction = 1;  // 0 log only, 1 deny connections
  UINT m_nSessions = 30;
  UINT m_nHours = 24;
  DomainList m_exclusions;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  LRESULT OnQueryLeave(WPARAM, LPARAM) override;
  LRESULT OnApply(WPARAM, LPARAM) override;
  void OnEnable();
  void OnAction();
  void OnExclude();
  void OnFieldChange();
  bool Validate();
  void ApplyEnableStates();
  DECLARE_MESSAGE_MAP()

 private:
  CReceiveServiceParams* m_params = nullptr;
};
