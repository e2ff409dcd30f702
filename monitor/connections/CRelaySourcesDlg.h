// The "Mail Relays" page: a property sheet shown inside the settings dialog like any page, with the
// Direct and Outlying tabs over one working copy of the relays (keyed by address text). Relays, the
// switch allowing other direct relays and the TLS domains reach ReceiveServiceConfig only on apply, and
// only when a tab changed something.
#pragma once

#include "monitor/connections/CRcvRelaySourceTabDirect.h"
#include "monitor/connections/CRcvRelaySourceTabOutlying.h"
#include "monitor/connections/MailRelayMap.h"
#include "platform/ui/CPropertySheet.h"

class CReceiveServiceParams;
class DataManager;

class CRelaySourcesDlg : public CPropertySheet {
  DECLARE_DYNCREATE(CRelaySourcesDlg)

 public:
  CRelaySourcesDlg();

  void SetData(DataManager* dataManager, CReceiveServiceParams* params);
  CRcvRelaySourceTabDirect& DirectTab() { return m_direct; }
  CRcvRelaySourceTabOutlying& OutlyingTab() { return m_outlying; }

 protected:
  BOOL OnInitDialog() override;
  LRESULT OnQueryLeave(WPARAM, LPARAM);
  LRESULT OnApply(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

 private:
  bool ExchangeShownTab();

  CReceiveServiceParams* m_params = nullptr;
  MailRelayMap m_relays;
  CRcvRelaySourceTabDirect m_direct;
  CRcvRelaySourceTabOutlying m_outlying;
};
