// The "Send Service" page: the folder the send service picks mail up from (checked as every mail folder
// is), the administrator alert on the queued-message count, and the enable switches of the send service's
// real-time console (log object 2) and system log (0). Edits SendServiceConfig and the log objects through
// CSendServiceParams, on apply and only when something changed.
#pragma once

#include "monitor/core/CSettingsPage.h"

class CSendServiceParams;

class CSendGeneralDlg : public CSettingsPage {
  DECLARE_DYNCREATE(CSendGeneralDlg)

 public:
  enum { IDD = 970 };
  enum Control { kFolder = 1040, kBrowse = 1041, kAlert = 1192, kLabel = 1193, kLevel = 1194, kUnit = 1195,
                 kSpin = 1196, kConsoleLog = 1093, kSystemLog = 1094 };
  explicit CSendGeneralDlg(CWnd* parent = nullptr);

  // `foldersEditable` is word 0 of CServerConfigParams: 0 leaves the folder neither editable nor checked.
  void SetData(CSendServiceParams* params, DWORD foldersEditable);

  CString m_strFolder;
  int m_bAlertEnabled = TRUE;
  UINT m_nAlertLevel = 1000;
  int m_bConsoleLog = TRUE;  // log object 2
  int m_bSystemLog = TRUE;   // log object 0

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  LRESULT OnQueryLeave(WPARAM, LPARAM) override;
  LRESULT OnApply(WPARAM, LPARAM) override;
  void OnBrowse();
  void OnAlertSwitch();
  void OnChange();
  DECLARE_MESSAGE_MAP()

 private:
  bool Validate();
  void ShowAlertState();

  CSendServiceParams* m_params = nullptr;
  DWORD m_foldersEditable = 1;
};
