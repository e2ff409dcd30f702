// The entry dialog of one protected domain: the domain and the address of its mail administrator, which
// follows the domain as it is typed ("postmaster@" + domain).
#pragma once

#include "platform/ui/CDialog.h"

class CEditProtDomainDlg : public CDialog {
 public:
  enum { IDD = 1000 };
  enum Control { kDomain = 1024, kAdmin = 1025 };
  explicit CEditProtDomainDlg(CWnd* parent = nullptr);

  CString m_strDomain;
  CString m_strAdminEmail = L"postmaster@";

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;
  void OnDomainChange();
  BOOL OnHelpInfo(HELPINFO* info);
  DECLARE_MESSAGE_MAP()
};
