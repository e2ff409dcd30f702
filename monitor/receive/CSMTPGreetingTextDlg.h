// The SMTP properties page's editor of the greeting text (lines separated by CR LF).
#pragma once

#include "platform/ui/CDialog.h"
#include "platform/ui/Gdi.h"

class CSMTPGreetingTextDlg : public CDialog {
 public:
  enum { IDD = 1026 };
  enum Control { kText = 844 };
  explicit CSMTPGreetingTextDlg(CWnd* parent = nullptr);

  CString m_strGreetingText;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnHelpInfo(HELPINFO* info);
  DECLARE_MESSAGE_MAP()

 private:
  CFont m_font;
};
