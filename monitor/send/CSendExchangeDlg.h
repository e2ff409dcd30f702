// The Exchange variant's "Send Service" page: the processed-mail folder (checked as every mail folder is),
// the port of the default SMTP virtual server and the two log switches, in CExch2kServiceParams. A value
// is stored only when it differs (the folder ignoring case); the page keeps no modified flag.
#pragma once

#include "monitor/core/CSettingsPage.h"

class CExch2kServiceParams;
class CExch2kSinkParams;

class CSendExchangeDlg : public CSettingsPage {
  DECLARE_DYNCREATE(CSendExchangeDlg)

 public:
  enum { IDD = 1020 };
  enum Control { kFolder = 1040, kBrowse = 1041, kPort = 11048, kDatabaseLog = 1058, kMonitorLog = 1090 };
  explicit CSendExchangeDlg(CWnd* parent = nullptr);

  // The sink parameters are not used.
  void SetData(CExch2kServiceParams* params, CExch2kSinkParams* sink, DWORD foldersEditable);

  CString m_strFolder;
  int m_nPort = 25;
  int m_bDatabaseLog = FALSE;  // log object 0
  int m_bMonitorLog = FALSE;   // log object 2

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  LRESULT OnQueryLeave(WPARAM, LPARAM) override;
  LRESULT OnApply(WPARAM, LPARAM) override;
  void OnBrowse();
  DECLARE_MESSAGE_MAP()

 private:
  bool Validate();

  CExch2kServiceParams* m_params = nullptr;
  DWORD m_foldersEditable = 1;
};
