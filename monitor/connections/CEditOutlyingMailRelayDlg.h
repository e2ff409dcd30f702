// The entry dialog of an outlying mail relay (one the receive service uses only to find a message's true
// source): its address and description, checked as the direct relay dialog checks them.
#pragma once

#include "platform/ui/CDialog.h"

class CEditOutlyingMailRelayDlg : public CDialog {
 public:
  enum { IDD = 21016 };
  enum Control { kAddress = 1219, kDescription = 1216 };
  explicit CEditOutlyingMailRelayDlg(CWnd* parent = nullptr);

  CString m_strAddress;
  CString m_strDescription;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  BOOL OnHelpInfo(HELPINFO* info);
  DECLARE_MESSAGE_MAP()
};
