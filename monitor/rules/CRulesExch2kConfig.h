// The rules service's "Exchange Server" page (Exchange variant): the Exchange server's name and the port
// of its default web site. There is no network neighbourhood to browse here: "..." is disabled and the
// name is typed. A value is stored only when it differs (the name trimmed and compared ignoring case).
#pragma once

#include "platform/ui/CDialog.h"

class CRulesServiceParams;

class CRulesExch2kConfig : public CDialog {
  DECLARE_DYNCREATE(CRulesExch2kConfig)

 public:
  enum { IDD = 20010 };
  explicit CRulesExch2kConfig(CWnd* parent = nullptr);

  void SetData(CRulesServiceParams* params);

  CString m_strServer;
  UINT m_nPort = 80;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override {}
  void OnCancel() override {}
  LRESULT OnQueryLeave(WPARAM, LPARAM);
  LRESULT OnApply(WPARAM, LPARAM);
  BOOL OnToolTipText(UINT, NMHDR* header, LRESULT*);
  DECLARE_MESSAGE_MAP()

 private:
  CRulesServiceParams* m_params = nullptr;
};
