// The four-way question of list imports: Yes, Yes to all, No, No to all.
#pragma once

#include "platform/ui/CDialog.h"
#include "platform/ui/CStatic.h"

class CYesToAllDlg : public CDialog {
 public:
  enum { IDD = 1037 };
  CYesToAllDlg(const CString& text, CWnd* parent = nullptr);
  CStatic m_icon;
  CString m_text;
  int m_choice = 0;  // 1 Yes, 2 Yes to all, 3 No, 4 No to all; 0 until a button is pressed

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnYes();
  void OnYesToAll();
  void OnNo();
  void OnNoToAll();
  void Choose(int choice);
  DECLARE_MESSAGE_MAP()
};

// Shows the question modally; the button's choice code, 0 when the dialog was closed otherwise.
int YesToAllMessageBox(const CString& text, CWnd* parent);
