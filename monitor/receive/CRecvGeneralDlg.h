// The "Receive Service" page: the folder received mail is dropped into (checked as every mail folder is),
// the administrator alert on the pending-message count, and the enable switches of the receive service's
// real-time console (log object 4), system log (2) and connection log (0). Edits ReceiveServiceConfig and
// the log objects through CReceiveServiceParams on apply only.
#pragma once

#include "monitor/core/CSettingsPage.h"

class CReceiveServiceParams;

class CRecvGeneralDlg : public CSettingsPage {
  DECLARE_DYNCREATE(CRecvGeneralDlg)

 public:
  enum { IDD = 21000 };
  enum Control { kFolder = 901, kBrowse = 902, kSystemLog = 906, kConnectionLog = 907, kConsoleLog = 908,
                 kLevel = 1182, kSpin = 1183, kAlert = 1184, kUnit = 1186 };
  explicit CRecvGeneralDlg(CWnd* parent = nullptr);

  // `foldersEditable` is word 0 of CServerConfigParams: 0 leaves the folder neither editable nor checked.
  void SetData(CReceiveServiceParams* params, DWORD foldersEditable);

  CString m_strFolder;
  int m_bAlertEnabled = TRUE;
  UINT m_nAlertLevel = 1000;
  int m_bConsoleLog = TRUE;     // log object 4
  int m_bSystemLog = TRUE;      // log object 2
  int m_bConnectionLog = TRUE;  // log object 0

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  LRESULT OnQueryLeave(WPARAM, LPARAM) override;
  LRESULT OnApply(WPARAM, LPARAM) override;
  void OnBrowse();
  void OnAlertSwitch();
  void OnLevelChange();
  void OnLogSwitch();
  void OnConnectionLogSwitch();
  DECLARE_MESSAGE_MAP()

 private:
  bool Validate();
  void ShowAlertState();

  CReceiveServiceParams* m_params = nullptr;
  DWORD m_foldersEditable = 1;
};
