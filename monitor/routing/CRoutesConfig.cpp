// The routing page and the default routes dialog.
#include "monitor/routing/CRoutesConfig.h"

#include "Common/Gui/ContextHelp.h"
#include "Common/Gui/GuiResources.h"
#include "monitor/CSendServiceParams.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/CToolTipCtrl.h"
#include "monitor/core/SettingsPageRegistry.h"

using enum CRoutesConfig::Control;

namespace {
constexpr int kDefaultRoutesHelp = 704;
}  // namespace

BEGIN_MESSAGE_MAP(CDefaultRoutesDlg, CDialog)
  ON_WM_HELPINFO()
END_MESSAGE_MAP()

CDefaultRoutesDlg::CDefaultRoutesDlg(DataManager* dataManager, const std::vector<MailRoute>& routes, CWnd* parent)
    : CDialog(static_cast<UINT>(IDD), parent) {
  SetTemplateModule(amGuiResources());
  // TRUE puts the panel into default-route mode; the routing page's own panel gets FALSE.
  m_panel.SetRoutes(dataManager, routes, TRUE);
}

BOOL CDefaultRoutesDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_panel.Place(this, kDefaultFrame);
  return TRUE;
}

void CDefaultRoutesDlg::OnOK() {
  // Copies the panel's edits into its route list, which GetRoutes returns after OK.
  m_panel.GetRoutes();
  CDialog::OnOK();
}

BOOL CDefaultRoutesDlg::OnHelpInfo(HELPINFO*) {
  ShowHelpTopic(kDefaultRoutesHelp);
  return TRUE;
}

IMPLEMENT_DYNCREATE(CRoutesConfig, CSettingsPage)

static SettingsPageRegistration<CRoutesConfig> registration("CRoutesConfig", &CRoutesConfig::SetData);

BEGIN_MESSAGE_MAP(CRoutesConfig, CSettingsPage)
  ON_BN_CLICKED(kDefaultRoute, OnDefaultRoute)
  ON_BN_CLICKED(kMXRecords, OnMXRecords)
  ON_BN_CLICKED(kConfigure, OnConfigure)
  ON_NOTIFY_EX(TTN_NEEDTEXT, 0, OnToolTipText)
END_MESSAGE_MAP()

CRoutesConfig::CRoutesConfig(CWnd* parent) : CSettingsPage(IDD, parent) {}

void CRoutesConfig::SetData(DataManager* dataManager, CSendServiceParams* params) {
  m_dataManager = dataManager;
  m_params = params;
  if (params == nullptr) {
    return;
  }
  const SendServiceConfig& c = params->getConfig();
  m_bMX = c.isMXLookupEnabled() ? 1 : 0;
  m_domainRoutes.clear();
  m_defaultRoutes.clear();
  // The split keeps each group in configuration order.
  for (const MailRoute& route : c.getDomainRoutes()) {
    (route.isDefault() ? m_defaultRoutes : m_domainRoutes).push_back(route);
  }
  // Without a stored default route, the default routes dialog gets one empty route to edit.
  if (m_defaultRoutes.empty()) m_defaultRoutes.emplace_back();
  m_panel.SetRoutes(dataManager, m_domainRoutes, FALSE);
}

BOOL CRoutesConfig::OnInitDialog() {
  CDialog::OnInitDialog();
  EnableToolTips(TRUE);
  m_panel.Place(this, kFrame);
  CheckRadioButton(kDefaultRoute, kMXRecords, m_bMX == 1 ? kMXRecords : kDefaultRoute);
  // Radio setup is not a change.
  m_bModified = false;
  return TRUE;
}

void CRoutesConfig::OnDefaultRoute() {
  m_bMX = 0;
  m_bModified = true;
}

void CRoutesConfig::OnMXRecords() {
  m_bMX = 1;
  m_bModified = true;
}

void CRoutesConfig::OnConfigure() {
  // The radio choice picks the dialog. Default routes are copied back only on OK, and a cancel
  // leaves them as they were.
  if (m_bMX == 0) {
    CDefaultRoutesDlg dialog(m_dataManager, m_defaultRoutes, this);
    if (dialog.DoModal() == IDOK) {
      m_defaultRoutes = dialog.GetRoutes();
      m_bModified = true;
    }
    return;
  }
  // A new MX dialog opens each time, showing the values kept from the last OK. On OK it replaces
  // the kept one; on cancel the earlier values stay.
  auto dialog = std::make_unique<CMXAdvanceDlg>(this);
  dialog->SetData(m_params, m_dataManager);
  if (m_mx != nullptr) dialog->TakeValues(*m_mx);
  if (dialog->DoModal() == IDOK) m_mx = std::move(dialog);
}

LRESULT CRoutesConfig::OnApply(WPARAM, LPARAM) {
  if (!UpdateData(TRUE)) {
    return 0;
  }
  if (m_params == nullptr) {
    return 1;
  }
  // The MX values are written even when nothing else on the page changed. Apply checks its own
  // flags.
  if (m_mx != nullptr) m_mx->Apply();
  if (!m_bModified && !m_panel.IsModified()) {
    return 1;
  }
  SendServiceConfig& c = m_params->getConfig();
  // Example: one default route and two domain routes are saved as [default, d1, d2], default
  // routes first.
  m_params->SetConfigChanged(1);
  c.setIsMXLookupEnabled(m_bMX == 1);
  m_panel.GetRoutes();
  std::vector<MailRoute> routes = m_defaultRoutes;
  routes.insert(routes.end(), m_panel.m_routes.begin(), m_panel.m_routes.end());
  c.setDomainRoutes(routes);
  return 1;
}
