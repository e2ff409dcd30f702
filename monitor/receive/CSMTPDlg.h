// The "SMTP Properties" page of the receive service: the SMTP port, implicit TLS (SMTPS) and its port, the
// host name the service announces and the greeting text, with a live preview of the greeting reply.
// Edits ReceiveServiceConfig through CReceiveServiceParams on apply only.
#pragma once

#include "monitor/core/CSettingsPage.h"
#include "platform/ui/Gdi.h"

class CReceiveServiceParams;
class DataManager;

class CSMTPDlg : public CSettingsPage {
  DECLARE_DYNCREATE(CSMTPDlg)

 public:
  enum { IDD = 21001 };
  enum Control { kPort = 900, kSMTPS = 1174, kSMTPSPort = 1044, kUseDefault = 840, kSpecify = 841, kName = 842,
                 kPreview = 844, kCustomize = 1142 };
  explicit CSMTPDlg(CWnd* parent = nullptr);

  void SetData(DataManager* dataManager, CReceiveServiceParams* params);

  UINT m_nPort = 25;
  int m_bSMTPS = FALSE;
  UINT m_nSMTPSPort = 465;
  int m_bUseDefaultName = TRUE;
  CString m_strComputerName;
  CString m_strGreetingText;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  LRESULT OnQueryLeave(WPARAM, LPARAM) override;
  LRESULT OnApply(WPARAM, LPARAM) override;
  void OnNameChoice();
  void OnNameChange();
  void OnCustomize();
  void OnSMTPSSwitch();
  void OnFieldChange();
  DECLARE_MESSAGE_MAP()

 private:
  bool Validate();
  void SMTPSPortFollowsSwitch();
  void ShowPreview();

  CReceiveServiceParams* m_params = nullptr;
  DataManager* m_dataManager = nullptr;
  CFont m_previewFont;
};
