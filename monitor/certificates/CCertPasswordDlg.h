// The question for a PKCS#12 file's password, asked by the certificate manager's window before the import.
#pragma once

#include "platform/ui/CDialog.h"

class CCertPasswordDlg : public CDialog {
 public:
  enum { IDD = 1067, kPassword = 1241 };
  explicit CCertPasswordDlg(CWnd* parent = nullptr);

  CString m_strPassword;  // as typed; an empty password is a password too

 protected:
  void DoDataExchange(CDataExchange* dx) override;
};
