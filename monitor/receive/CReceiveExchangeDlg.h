// The "Receiver" page of the Exchange variant: which message directions the Exchange event sink logs to
// the database, its console and database logs, and the folder it writes into (checked as every mail
// folder is). Edits CExch2kSinkParams on apply, each value only when it differs.
#pragma once

#include "monitor/core/CSettingsPage.h"

class CExch2kSinkParams;

class CReceiveExchangeDlg : public CSettingsPage {
  DECLARE_DYNCREATE(CReceiveExchangeDlg)

 public:
  enum { IDD = 1019 };
  enum Control { kInternal = 1033, kInbound = 1034, kOutbound = 1103, kMonitorLog = 1088, kDatabaseLog = 1035,
                 kFolder = 1168, kBrowse = 1169 };
  explicit CReceiveExchangeDlg(CWnd* parent = nullptr);

  // `foldersEditable` 0: the folder is neither editable nor checked.
  void SetData(CExch2kSinkParams* params, int foldersEditable);

  CString m_strFolder;
  int m_bInternal = FALSE;
  int m_bInbound = TRUE;
  int m_bOutbound = TRUE;
  int m_bMonitorLog = TRUE;   // log object 2
  int m_bDatabaseLog = TRUE;  // log object 3
  int m_bMessageLog = TRUE;   // log object 0: on while any direction is logged

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  LRESULT OnQueryLeave(WPARAM, LPARAM) override;
  LRESULT OnApply(WPARAM, LPARAM) override;
  void OnDirection();
  void OnMonitorLog();
  void OnDatabaseLog();
  void OnBrowse();
  DECLARE_MESSAGE_MAP()

 private:
  bool Validate();

  CExch2kSinkParams* m_params = nullptr;
  int m_foldersEditable = 1;
};
