// The send service's "Connections" page: outbound connections, connections per destination domain, the
// idle timeout and the messages sent over one connection. Checks run in a fixed order, each failure names
// its limit and focuses its edit; above 1000 outbound connections a recommendation is shown once.
#pragma once

#include "monitor/core/CSettingsPage.h"

class CSendServiceParams;

class CSendConnectDlg : public CSettingsPage {
  DECLARE_DYNCREATE(CSendConnectDlg)

 public:
  enum { IDD = 21015 };
  enum Control { kMaxOut = 1038, kMaxOutSpin = 1039, kPerDomain = 1044, kPerDomainSpin = 1086, kTimeout = 1034,
                 kTimeoutSpin = 1121, kMessagesCheck = 1118, kMessages = 1119, kMessagesSpin = 1120 };
  explicit CSendConnectDlg(CWnd* parent = nullptr);

  void SetData(CSendServiceParams* params);

  int m_nMaxOut = 100;
  int m_nPerDomain = 10;
  int m_nTimeout = 0;
  int m_bMessagesLimit = FALSE;
  int m_nMessages = 10;
  bool m_bHighWarning = true;
  bool m_bWarned = false;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  LRESULT OnQueryLeave(WPARAM, LPARAM) override;
  LRESULT OnApply(WPARAM, LPARAM) override;
  void OnMessagesSwitch();
  void OnEditChange();
  DECLARE_MESSAGE_MAP()

 private:
  bool Check();
  void ShowMessagesState();

  CSendServiceParams* m_params = nullptr;
};
