// The entry dialog of the blacklist: one address (a domain or e-mail address in a text box, or an IPv4
// address or prefix in the address control) with its comment. IP prefixes are written without trailing
// ".0" fields; an edited entry may keep its own address in any letter case.
#pragma once

#include "platform/afx/AfxList.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/CEdit.h"
#include "platform/ui/CIPAddressCtrl.h"

class CEditAllowDenyEntryDlg : public CDialog {
 public:
  enum { IDD = 1002 };
  enum Control { kComment = 1031, kDomainRadio = 1037, kIPRadio = 1038, kIP = 1040, kText = 1175 };
  explicit CEditAllowDenyEntryDlg(CWnd* parent = nullptr);

  CString m_strAddress;      // in: the entry's address (empty when adding); out: the address typed
  CString m_strComment;
  CStringList m_existing;    // the addresses listed already
  CString m_strPrevious;     // the edited entry's address before, empty when adding
  int m_form = 0;            // 0 text box, 1 address control
  bool m_editing = false;

  CIPAddressCtrl m_ipAddress;
  CEdit m_text;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;
  void OnDomainForm();
  void OnIPForm();
  BOOL OnHelpInfo(HELPINFO* info);
  void ShowForm(int form);
  DECLARE_MESSAGE_MAP()
};
