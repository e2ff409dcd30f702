// The entry dialog of one remote user: user name, password and its confirmation (masked).
#pragma once

#include "platform/ui/CDialog.h"

class CEditAuthUser : public CDialog {
 public:
  enum { IDD = 1012 };
  enum Control { kUser = 1044, kPassword = 1072, kConfirm = 1075 };
  explicit CEditAuthUser(CWnd* parent = nullptr);

  CString m_strUserName;
  CString m_strPassword;
  CString m_strConfirm;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;
  BOOL OnHelpInfo(HELPINFO* info);
  DECLARE_MESSAGE_MAP()
};
