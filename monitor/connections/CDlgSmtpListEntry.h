// The small dialog that adds or changes one entry of an address list (a DNS blacklist server, a server to
// skip, an IP address, a domain or e-mail address): a text box or an IPv4 address control chosen by two
// radio buttons, a syntax check, and a refusal of values the list already holds (case-blind).
#pragma once

#include "family/sysconfig/DomainList.h"
#include "platform/afx/AfxList.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/CEdit.h"
#include "platform/ui/CIPAddressCtrl.h"

class CDlgSmtpListEntry : public CDialog {
 public:
  enum { IDD = 20003 };
  enum Control { kText = 1002, kDescription1 = 1008, kDescription2 = 1009, kDomainRadio = 1037, kIPRadio = 1038,
                 kIPControl = 1040 };
  // What the entry is; each mode has its own two description lines and default form.
  enum ListEntryMode { MODE_RBL_SERVER = 0, MODE_SKIP_SERVER = 1, MODE_IP_ADDRESS = 2, MODE_DOMAIN_OR_EMAIL = 3 };
  // Which radio buttons are enabled.
  enum ListEntryForms { FORM_IP = 1, FORM_DOMAIN = 2 };

  explicit CDlgSmtpListEntry(CWnd* parent = nullptr);

  void SetEntry(int mode, int forms, const CString& initial);
  void SetEntry(const DomainList& existing, int mode, int forms, const CString& initial);
  void SetEntry(const CStringList& existing, int mode, int forms, const CString& initial);
  void SetHelpId(UINT topic) { m_helpId = topic; }
  // FALSE when the entry is empty.
  BOOL GetEntry(CString& out) const;

  CIPAddressCtrl m_ipAddress;
  CEdit m_text;
  CString m_description1;
  CString m_description2;
  int m_form = 0;  // 0 text box, 1 IP control
  CString m_entry;
  DomainList m_existing;
  int m_mode = MODE_RBL_SERVER;
  int m_forms = FORM_IP | FORM_DOMAIN;
  UINT m_helpId = 0;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;
  void OnCancel() override;
  void OnDomainForm();
  void OnIPForm();
  BOOL OnHelpInfo(HELPINFO* info);
  void ShowForm(int form);
  DECLARE_MESSAGE_MAP()
};
