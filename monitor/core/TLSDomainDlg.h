// The entry dialog of a TLS domain: the domain (stored lower-cased, required) and its description.
// TLSDomainWithPolicyDLG adds the TLS policy.
#pragma once

#include "family/sysconfig/TLSDomain.h"
#include "platform/ui/CDialog.h"

class TLSDomainDlg : public CDialog {
 public:
  enum { IDD = 31 };
  enum Control { kDomain = 1244, kDescription = 1200 };
  TLSDomainDlg(const TLSDomain& entry, CWnd* parent, UINT templateId = IDD);

  const TLSDomain& GetEntry() const { return m_entry; }

  CString m_strDomain;
  CString m_strDescription;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;
  BOOL OnHelpInfo(HELPINFO* info);
  DECLARE_MESSAGE_MAP()

 protected:
  TLSDomain m_entry;
};
