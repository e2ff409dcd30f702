// The "Reverse DNS Lookup" page: the client name DNS check switch, whether a failed check is only logged or
// rejects the mail and for which failures (one DNS action 0-6), and the servers excluded. Switching the
// check on shows a warning once, unless the user asked not to see it again (kept per user).
#pragma once

#include "family/sysconfig/DomainList.h"
#include "monitor/core/CSettingsPage.h"

class CReceiveServiceParams;

class CDNSLookupDlg : public CSettingsPage {
  DECLARE_DYNCREATE(CDNSLookupDlg)

 public:
  enum { IDD = 21005 };
  enum Control { kEnable = 780, kLogOnly = 784, kReject = 785, kNoRecord = 786, kNoMatch = 788, kExclude = 1111 };
  explicit CDNSLookupDlg(CWnd* parent = nullptr);

  void SetData(CReceiveServiceParams* params);
  // The DNS action of the radio and the two boxes; `previous` when rejecting with neither box ticked.
  static int EncodeAction(bool reject, bool noRecord, bool noMatch, int previous);

  int m_bEnabled = FALSE;
  int m_bWarningSuppressed = FALSE;
  int m_nAction = 0;
  int m_bNoRecord = FALSE;
  int m_bNoMatch = FALSE;
  DomainList m_exclusions;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  LRESULT OnApply(WPARAM, LPARAM) override;
  void OnEnable();
  void OnActionChoice();
  void OnExclude();
  void ApplyEnableStates();
  DECLARE_MESSAGE_MAP()

 private:
  CReceiveServiceParams* m_params = nullptr;
};
