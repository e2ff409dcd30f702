// The send service's "SMTP Properties" page: the name given in EHLO/HELO (the machine's own or a custom
// one, whose text is kept either way) and the PIPELINING and CHUNKING switches.
#pragma once

#include "Common/Gui/StaticEx.h"
#include "monitor/core/CSettingsPage.h"

class CSendServiceParams;

class CSendSMTPDlg : public CSettingsPage {
  DECLARE_DYNCREATE(CSendSMTPDlg)

 public:
  enum { IDD = 1015 };
  enum Control { kMachineName = 1143, kCustom = 1144, kDomain = 1146, kChunking = 1173, kPipelining = 1174,
                 kMoreInfo = 1178 };
  explicit CSendSMTPDlg(CWnd* parent = nullptr);

  void SetData(CSendServiceParams* params);
  // With the custom name chosen its text, trimmed, must not be empty (61511, focus on the name).
  BOOL ValidateCustomDomain();

  int m_bCustomDomain = FALSE;
  CString m_strDomain;
  int m_bPipelining = TRUE;
  int m_bChunking = TRUE;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  LRESULT OnQueryLeave(WPARAM, LPARAM) override;
  LRESULT OnApply(WPARAM, LPARAM) override;
  void OnRadio();
  void OnDomainChange();
  void OnOptimization(UINT id);
  void OnMoreInfo();
  DECLARE_MESSAGE_MAP()

 private:
  CSendServiceParams* m_params = nullptr;
  CStaticEx m_moreInfo;
};
