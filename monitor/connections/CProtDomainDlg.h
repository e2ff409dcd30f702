// The "Protected Domains" page: the domains whose mail the gateway processes, each with its mail
// administrator's address, and the anti-spoof and anti-relay options. The last domain cannot be deleted.
// Domains and options reach ReceiveServiceConfig only when the page applies.
#pragma once

#include <vector>

#include "family/sysconfig/ProtectedDomain.h"
#include "monitor/connections/CDlgSmtpAdvanced.h"
#include "monitor/core/CSettingsPage.h"
#include "platform/ui/CListCtrl.h"

class CReceiveServiceParams;
class CRulesServiceParams;

class CProtDomainDlg : public CSettingsPage {
  DECLARE_DYNCREATE(CProtDomainDlg)

 public:
  enum { IDD = 21002 };
  enum Control { kList = 810, kAdd = 811, kEdit = 812, kDelete = 813, kAdvanced = 1157 };
  explicit CProtDomainDlg(CWnd* parent = nullptr);

  void SetData(CReceiveServiceParams* receive, CRulesServiceParams* rules);
  // The domains as the page holds them now (rebuilt from the list while it is shown).
  std::vector<ProtectedDomain>& GetProtectedDomains();

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  LRESULT OnApply(WPARAM, LPARAM) override;
  void OnAdd();
  void OnEdit();
  void OnDelete();
  void OnAdvanced();
  void OnListChanged(NMHDR*, LRESULT* result);
  void OnListDblClick(NMHDR*, LRESULT* result);
  DECLARE_MESSAGE_MAP()

 private:
  // Runs the entry dialog until OK with a domain no other row has (`skipRow` is the row edited), or Cancel.
  bool RunEntryDialog(class CEditProtDomainDlg& dlg, int skipRow);
  void UpdateButtons();
  void RebuildFromRows();

  CReceiveServiceParams* m_params = nullptr;
  CRulesServiceParams* m_rules = nullptr;
  std::vector<ProtectedDomain> m_domains;
  CListCtrl m_list;
  CDlgSmtpAdvanced m_advanced;
  bool m_bAdvancedModified = false;
};
