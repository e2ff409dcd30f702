// The "Directory Harvest Detection" page: the switch, the directory connections (ConfigureLDAP), the
// invalid addresses allowed per connection and per IP per hour, the action (log only, or deny the IP for
// some hours), the exclusions and the domain substitution of the protected domains. Detection needs a
// directory connection. Edits ReceiveServiceConfig on apply only.
#pragma once

#include <vector>

#include "family/sysconfig/DomainList.h"
#include "family/sysconfig/DomainSubstitution.h"
#include "monitor/core/CSettingsPage.h"

class CProtDomainDlg;
class CReceiveServiceParams;
class CRulesServiceParams;
class DataManager;

class CDhaDetectionDlg : public CSettingsPage {
  DECLARE_DYNCREATE(CDhaDetectionDlg)

 public:
  enum { IDD = 21013 };
  enum Control { kEnable = 1123, kLDAP = 1131, kLDAPText = 1154, kSubstitution = 1231, kSubstitutionText = 1233,
                 kSubstitutionButton = 1232, kExclude = 1149, kPerConnectionLabel = 1151, kPerConnection = 1044,
                 kPerConnectionSpin = 1125, kPerIPLabel = 1155, kPerIP = 1129, kPerIPSpin = 1130, kLogOnly = 1126,
                 kDeny = 1132, kHours = 1128, kHoursLabel = 1153 };
  explicit CDhaDetectionDlg(CWnd* parent = nullptr);

  // The protected domains page comes as the settings tree hands pages to each other: a window, which must be
  // a CProtDomainDlg to be consulted.
  void SetData(CReceiveServiceParams* receive, CRulesServiceParams* rules, DataManager* dataManager,
               CWnd* protectedDomainsPage);

  int m_bEnabled = FALSE;
  int m_bDomainSubstitution = FALSE;
  UINT m_nAction = 1;  // 0 log only, 1 deny connections
  UINT m_nPerConnection = 5;
  UINT m_nPerIP = 30;
  UINT m_nHours = 24;
  DomainList m_exclusions;
  std::vector<DomainSubstitution> m_substitutions;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  LRESULT OnQueryLeave(WPARAM, LPARAM) override;
  LRESULT OnApply(WPARAM, LPARAM) override;
  void OnEnable();
  void OnSubstitutionSwitch();
  void OnAction();
  void OnLDAP();
  void OnExclude();
  void OnDomainSubstitution();
  void OnFieldChange();
  DECLARE_MESSAGE_MAP()

 private:
  bool ValidatePage();
  // The whole check of leave and apply: page, data exchange, a directory connection when enabled.
  bool Validate();
  void ApplyEnableStates();

  CReceiveServiceParams* m_params = nullptr;
  CRulesServiceParams* m_rules = nullptr;
  DataManager* m_dataManager = nullptr;
  CProtDomainDlg* m_protectedDomainsPage = nullptr;
};
