// The send service's "Smart Host Routing" page: named groups of relay hosts that rules send mail to. Each
// smart host is edited in CSmartHostDlg (its name and, in an embedded panel, its relay hosts). A smart host
// that a rule uses keeps its name (the edit is read-only) and cannot be deleted (61569 names it).
#pragma once

#include "family/sysconfig/SendServiceConfig.h"
#include "monitor/core/CSettingsPage.h"
#include "monitor/routing/RoutesPanel.h"
#include "platform/ui/CListCtrl.h"

class CRulesServiceParams;
class CSendServiceParams;
class DataManager;

class CSmartHostDlg : public CDialog {
 public:
  enum { IDD = 1057 };
  enum Control { kName = 1044, kFrame = 1178 };
  // A new smart host.
  CSmartHostDlg(DataManager* dataManager, CWnd* parent);
  // An existing one; a locked name cannot be changed.
  CSmartHostDlg(DataManager* dataManager, const CString& name, const std::vector<MailRoute>& routes, BOOL nameLocked,
                CWnd* parent);

  const CString& GetName() const { return m_strName; }
  const std::vector<MailRoute>& GetRoutes() const { return m_panel.m_routes; }
  // A new smart host that starts with these relay hosts (another try after a refused name).
  void TakeRoutes(const std::vector<MailRoute>& routes);

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  BOOL OnHelpInfo(HELPINFO*);
  DECLARE_MESSAGE_MAP()

 private:
  SmartHostRoutesPanel m_panel;
  BOOL m_bEditMode = FALSE;
  BOOL m_bNameLocked = FALSE;
  CString m_strName;
  DataManager* m_dataManager;
};

class CSmartHostConfigDlg : public CSettingsPage {
  DECLARE_DYNCREATE(CSmartHostConfigDlg)

 public:
  enum { IDD = 1055 };
  enum Control { kList = 1171, kAdd = 11006, kEdit = 12002, kDelete = 13003 };
  explicit CSmartHostConfigDlg(CWnd* parent = nullptr);

  void SetData(DataManager* dataManager, CRulesServiceParams* rules, CSendServiceParams* send, BOOL flag);

  SendServiceConfig::SmartHostRoutes m_smartHosts;

 protected:
  BOOL OnInitDialog() override;
  LRESULT OnApply(WPARAM, LPARAM) override;
  void OnAdd();
  void OnEdit();
  void OnDelete();
  void OnItemChanged(NMHDR*, LRESULT*);
  void OnDblClk(NMHDR*, LRESULT*);
  DECLARE_MESSAGE_MAP()

 private:
  void ShowRow(int row, const CString& name);
  void UpdateButtons();

  CSendServiceParams* m_send = nullptr;
  CRulesServiceParams* m_rules = nullptr;
  BOOL m_flag = TRUE;
  DataManager* m_dataManager = nullptr;
  CListCtrl m_list;
};
