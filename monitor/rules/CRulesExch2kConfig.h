// The rules service's "Exchange Server" page (Exchange variant): the Exchange server's name and the port
// of its default web site. "..." picks the name among the computers this machine knows (CComputerPickerDlg:
// there is no network neighbourhood to browse); it shows a picture of its own. A value is stored only when it
// differs (the name trimmed and compared ignoring case).
#pragma once

#include "monitor/core/CSettingsPage.h"
#include "platform/ui/Gdi.h"

class CRulesServiceParams;

class CRulesExch2kConfig : public CSettingsPage {
  DECLARE_DYNCREATE(CRulesExch2kConfig)

 public:
  enum { IDD = 20010 };
  enum Control { kServer = 2023, kBrowse = 2010, kPort = 11047 };
  enum Resource { kBrowseBitmap = 232, kBrowseTitle = 1549 };
  explicit CRulesExch2kConfig(CWnd* parent = nullptr);

  void SetData(CRulesServiceParams* params);

  CString m_strServer;
  UINT m_nPort = 80;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  LRESULT OnApply(WPARAM, LPARAM) override;
  void OnBrowse();
  DECLARE_MESSAGE_MAP()

 private:
  CRulesServiceParams* m_params = nullptr;
  CBitmap m_browseBitmap;  // the button only borrows it
};
