// The TLS domain entry dialog with the domain's policy: TLS required (0) or used if available (1).
#pragma once

#include "monitor/core/TLSDomainDlg.h"

class TLSDomainWithPolicyDLG : public TLSDomainDlg {
 public:
  enum { IDD = 21018 };
  // The policy's radio buttons; the domain and description are the base dialog's.
  enum Control { kRequired = 1246, kIfAvailable = 1247 };
  TLSDomainWithPolicyDLG(const TLSDomain& entry, CWnd* parent);

  int m_nPolicy = 0;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;
};
