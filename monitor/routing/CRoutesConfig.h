// The send service's "Routing" page: the domain routes in an embedded route list, and how mail for other
// domains leaves: through the default route (edited in "Default Routes Configuration") or by MX lookup
// (edited in "MX Lookup Properties", whose values the page holds and writes when it applies). The saved
// route list holds the default routes first; a configuration without one gets an empty default route,
// saved with the first change.
#pragma once

#include <memory>
#include <vector>

#include "family/sysconfig/MailRoute.h"
#include "monitor/core/CSettingsPage.h"
#include "monitor/routing/CMXAdvanceDlg.h"
#include "monitor/routing/RoutesPanel.h"

class CSendServiceParams;
class DataManager;

class CDefaultRoutesDlg : public CDialog {
 public:
  enum { IDD = 1036 };
  CDefaultRoutesDlg(DataManager* dataManager, const std::vector<MailRoute>& routes, CWnd* parent);
  const std::vector<MailRoute>& GetRoutes() const { return m_panel.m_routes; }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  BOOL OnHelpInfo(HELPINFO*);
  DECLARE_MESSAGE_MAP()

 private:
  RoutesPanel m_panel;
};

class CRoutesConfig : public CSettingsPage {
  DECLARE_DYNCREATE(CRoutesConfig)

 public:
  enum { IDD = 107 };
  enum Control { kFrame = 1241, kDefaultRoute = 1133, kMXRecords = 1134, kConfigure = 1127, kDefaultFrame = 1243 };
  explicit CRoutesConfig(CWnd* parent = nullptr);

  void SetData(DataManager* dataManager, CSendServiceParams* params);

  std::vector<MailRoute> m_domainRoutes;
  std::vector<MailRoute> m_defaultRoutes;
  int m_bMX = 1;

 protected:
  BOOL OnInitDialog() override;
  LRESULT OnApply(WPARAM, LPARAM) override;
  void OnDefaultRoute();
  void OnMXRecords();
  void OnConfigure();
  DECLARE_MESSAGE_MAP()

 private:
  CSendServiceParams* m_params = nullptr;
  DataManager* m_dataManager = nullptr;
  RoutesPanel m_panel;
  // The MX lookup values after its dialog's OK, written when the page applies.
  std::unique_ptr<CMXAdvanceDlg> m_mx;
};
