// The mail relays page.
#include "monitor/connections/CRelaySourcesDlg.h"

#include "monitor/CReceiveServiceParams.h"
#include "monitor/core/PageProtocol.h"
#include "monitor/core/SettingsPageRegistry.h"

IMPLEMENT_DYNCREATE(CRelaySourcesDlg, CPropertySheet)

static SettingsPageRegistration<CRelaySourcesDlg> registration("CRelaySourcesDlg", &CRelaySourcesDlg::SetData);

BEGIN_MESSAGE_MAP(CRelaySourcesDlg, CPropertySheet)
  ON_MESSAGE(WM_PAGE_QUERYLEAVE, OnQueryLeave)
  ON_MESSAGE(WM_PAGE_APPLY, OnApply)
END_MESSAGE_MAP()

CRelaySourcesDlg::CRelaySourcesDlg() {
  // Both tabs work on the one map, so the overlap test of either tab sees the relays of both
  // kinds.
  m_direct.SetRelayMap(&m_relays);
  m_outlying.SetRelayMap(&m_relays);
  m_direct.SetSibling(&m_outlying);
  m_outlying.SetSibling(&m_direct);
}

void CRelaySourcesDlg::SetData(DataManager* dataManager, CReceiveServiceParams* params) {
  // With no params, neither tab is added and OnApply writes nothing.
  if (params == nullptr) {
    return;
  }
  m_params = params;
  const ReceiveServiceConfig& config = params->getConfig();
  m_relays.Load(config.getMailRelays());
  // The tab keeps an "allow" switch, the inverse of the config's deny flag.
  m_direct.SetData(config.getTLSDomains(), config.denyConnectionsFromOtherIPs() ? FALSE : TRUE, dataManager);
  AddPage(&m_direct);
  AddPage(&m_outlying);
}

BOOL CRelaySourcesDlg::OnInitDialog() {
  const BOOL result = CPropertySheet::OnInitDialog();
  // Both tab windows exist from the start; the Direct tab is shown.
  for (int i = GetPageCount() - 1; i >= 0; --i) SetActivePage(i);
  return result;
}

// True when no tab is shown or its window is not created yet. Otherwise this is the tab's
// UpdateData(TRUE) result, which is false when its data does not pass.
bool CRelaySourcesDlg::ExchangeShownTab() {
  CPropertyPage* shown = GetActivePage();
  return shown == nullptr || shown->m_hWnd == nullptr || shown->UpdateData(TRUE);
}

// Returning 1 refuses to leave the page while the shown tab's data does not pass.
LRESULT CRelaySourcesDlg::OnQueryLeave(WPARAM, LPARAM) { return ExchangeShownTab() ? 0 : 1; }

LRESULT CRelaySourcesDlg::OnApply(WPARAM, LPARAM) {
  // Returns 0 without writing anything when the shown tab's data does not pass.
  if (!ExchangeShownTab()) {
    return 0;
  }
  if (m_params != nullptr && (m_direct.IsModified() || m_outlying.IsModified())) {
    ReceiveServiceConfig& config = m_params->getConfig();
    config.setDenyConnectionsFromOtherIPs(m_direct.AllowsOtherRelays() != TRUE);
    config.setTLSDomains(m_direct.GetTLSDomains());
    // The relays of both tabs are written together in key order.
    config.setMailRelays(m_relays.Relays());
    m_params->SetConfigChanged(1);
  }
  return 1;
}
