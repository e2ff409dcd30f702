// The "Rules Service" page: the rules service's pick-up, processed-mail and work folders (each checked as
// every mail folder is, in that order), the administrator alert on pending messages (kept as "%d:%d",
// switch and threshold) and the system log (log object 2), console (4) and traffic log (0) switches. Each
// value that differs is stored into CRulesServiceParams (folders compared ignoring case).
#pragma once

#include "monitor/core/CSettingsPage.h"

class CRulesServiceParams;

class CRulesGeneralDlg : public CSettingsPage {
  DECLARE_DYNCREATE(CRulesGeneralDlg)

 public:
  enum { IDD = 1007 };
  enum Control { kPickup = 1046, kPickupBrowse = 1047, kProcessed = 1042, kProcessedBrowse = 1043, kWork = 1056,
                 kWorkBrowse = 1057, kAlert = 1187, kAlertLabel = 1188, kThreshold = 1189, kSpin = 1190, kUnit = 1191,
                 kSystemLog = 1091, kConsoleLog = 1090, kTrafficLog = 1092 };
  explicit CRulesGeneralDlg(CWnd* parent = nullptr);

  // `foldersEditable` is word 0 of CServerConfigParams: 0 leaves the folders neither editable nor checked.
  void SetData(CRulesServiceParams* params, DWORD foldersEditable);

  CString m_strPickup;
  CString m_strProcessed;
  CString m_strWork;
  int m_bAlert = TRUE;
  int m_nThreshold = 1000;
  int m_bSystemLog = TRUE;   // log object 2
  int m_bConsoleLog = TRUE;  // log object 4
  int m_bTrafficLog = TRUE;  // log object 0

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  LRESULT OnQueryLeave(WPARAM, LPARAM) override;
  LRESULT OnApply(WPARAM, LPARAM) override;
  void OnBrowse(UINT id);
  void OnAlertSwitch();
  void OnTrafficLog();
  DECLARE_MESSAGE_MAP()

 private:
  bool Validate();
  void ShowAlertState();

  CRulesServiceParams* m_params = nullptr;
  DWORD m_foldersEditable = 1;
};
