// The receive service's "Connections" page: active connections, per-IP limits for known and unknown
// addresses, the idle timeout, message size, data and messages per connection, each limit with its switch.
// Checks run in a fixed order; each failure names its limit, switches it back on and focuses its edit.
#pragma once

#include "monitor/core/CSettingsPage.h"

class CReceiveServiceParams;

class CConnectionsDlg : public CSettingsPage {
  DECLARE_DYNCREATE(CConnectionsDlg)

 public:
  enum { IDD = 21011 };
  enum Control { kActive = 731, kActiveSpin = 743, kKnownCheck = 732, kKnown = 733, kKnownSpin = 744,
                 kUnknownCheck = 734, kUnknown = 735, kUnknownSpin = 745, kTimeout = 736, kTimeoutSpin = 746,
                 kSizeCheck = 737, kSize = 738, kSizeSpin = 747, kDataCheck = 739, kData = 740, kDataSpin = 748,
                 kMessagesCheck = 845, kMessages = 846, kMessagesSpin = 847 };
  explicit CConnectionsDlg(CWnd* parent = nullptr);

  void SetData(CReceiveServiceParams* params);

  int m_nTimeout = 300;
  int m_nMaxActive = 1500;
  int m_bKnownLimit = FALSE;
  int m_nKnown = 1000;
  int m_bUnknownLimit = FALSE;
  int m_nUnknown = 100;
  int m_bSizeLimit = FALSE;
  int m_nSize = 20;
  int m_bDataLimit = FALSE;
  int m_nData = 70;
  int m_bMessagesLimit = FALSE;
  int m_nMessages = 10;
  bool m_bHighWarning = true;
  bool m_bWarned = false;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  LRESULT OnQueryLeave(WPARAM, LPARAM) override;
  LRESULT OnApply(WPARAM, LPARAM) override;
  void OnLimitSwitch(UINT id);
  void OnEditChange(UINT id);
  bool Check();
  void EnableLimit(int checkId);
  DECLARE_MESSAGE_MAP()

 private:
  CReceiveServiceParams* m_params = nullptr;
};
