// One substituted domain name of the directory harvest detection's domain substitution.
#pragma once

#include "platform/ui/CDialog.h"

class CDomainSubEditor : public CDialog {
 public:
  enum { IDD = 1006 };
  CDomainSubEditor(const CString& text, CWnd* parent);

  CString m_strText;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnHelpInfo(HELPINFO* info);
  DECLARE_MESSAGE_MAP()
};
