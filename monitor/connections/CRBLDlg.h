// The "Reputation/DNS Blacklist" page: the reputation service switch and its server address, the DNS
// blacklist switch with its list of blacklist server domains, the servers excluded from both lookups and
// the action (log only or deny). A warning line says when neither check can work or when the reputation
// server is not the default one. Edits ReceiveServiceConfig on apply only.
#pragma once

#include "family/sysconfig/DomainList.h"
#include "monitor/core/CSettingsPage.h"
#include "platform/ui/CListCtrl.h"

class CReceiveServiceParams;

class CRBLDlg : public CSettingsPage {
  DECLARE_DYNCREATE(CRBLDlg)

 public:
  enum { IDD = 1011 };
  enum Control { kReputation = 1201, kConfigure = 1202, kWarningIcon = 1210, kWarningText = 1211, kDNS = 1063,
                 kList = 1064, kAdd = 1066, kEdit = 1067, kDelete = 1068, kExclude = 1111, kLogOnly = 1116,
                 kDeny = 1117 };
  explicit CRBLDlg(CWnd* parent = nullptr);

  void SetData(CReceiveServiceParams* params);

  int m_bDNSBlackListing = FALSE;
  int m_bLogOnly = TRUE;
  int m_bReputation = FALSE;
  DomainList m_servers;
  DomainList m_exclusions;
  CString m_strServerURL;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  LRESULT OnApply(WPARAM, LPARAM) override;
  void OnAdd();
  void OnEdit();
  void OnDelete();
  void OnExclude();
  void OnDNSSwitch();
  void OnAction();
  void OnReputationSwitch();
  void OnConfigure();
  void OnListChanged(NMHDR*, LRESULT* result);
  void OnListDblClick(NMHDR*, LRESULT* result);
  void OnDrawItem(int id, LPDRAWITEMSTRUCT item);
  DECLARE_MESSAGE_MAP()

 private:
  // The refusal of a server value against `others` (62 for the reputation server, 1409 for a listed one),
  // shown; 0 when it is accepted.
  UINT CheckServer(const CString& value, const DomainList& others) const;
  // Runs the entry dialog until a value passes or the user cancels.
  bool AskServer(CString& value, const DomainList& others);
  void ApplyEnableStates();
  void ShowWarning();
  void SortAndSelect(const CString& value);

  CReceiveServiceParams* m_params = nullptr;
  CListCtrl m_list;
};
