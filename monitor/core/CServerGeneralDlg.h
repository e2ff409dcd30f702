// The "Administration" page of the settings tree: the administrator's e-mail address, the Exchange
// variant's SMTP virtual-server port and the system-information synchronisation switch; it writes the
// configuration report (CConfigurationReport) and, behind a button the console's registry shows, opens the
// text log dialog. Follows the settings dialog's page protocol.
#pragma once

#include "monitor/core/CSettingsPage.h"

class CExch2kServiceParams;
class CExch2kSinkParams;
class CReceiveServiceParams;
class CRulesServiceParams;
class CSendServiceParams;
class DataManager;
struct CServerConfigParams;

class CServerGeneralDlg : public CSettingsPage {
 public:
  DECLARE_DYNCREATE(CServerGeneralDlg)
  enum { IDD = 1008 };
  enum Control { kEmail = 1036, kPortLabel = 1102, kPort = 11048, kPrint = 1113, kSync = 1245, kTextLogs = 1100 };
  explicit CServerGeneralDlg(CWnd* parent = nullptr);

  // Keeps what is given (any parameter object may be null) and reads the e-mail, the port and the switch.
  void SetData(DataManager* pDataManager, CServerConfigParams* pConfig, CReceiveServiceParams* pReceive,
               CRulesServiceParams* pRules, CSendServiceParams* pSend, CExch2kServiceParams* pExchange,
               CExch2kSinkParams* pSink);

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  LRESULT OnApply(WPARAM, LPARAM) override;
  void OnPrintConfiguration();
  void OnTextLogs();
  DECLARE_MESSAGE_MAP()

 private:
  // Writes the report and opens it in an editor; messages on failure.
  void PrintConfiguration();
  void Apply();
  bool PortShown() const;

  DataManager* m_pDataManager = nullptr;
  CServerConfigParams* m_pConfig = nullptr;
  CReceiveServiceParams* m_pReceive = nullptr;
  CRulesServiceParams* m_pRules = nullptr;
  CSendServiceParams* m_pSend = nullptr;
  CExch2kServiceParams* m_pExchange = nullptr;
  CExch2kSinkParams* m_pSink = nullptr;
  CString m_strEmail;
  int m_nPort = 25;
  int m_bSync = 1;
  int m_bSyncLoaded = 1;
};
