// The directory harvest detection page.
#include "monitor/connections/CDhaDetectionDlg.h"

#include "Common/Gui/GuiResources.h"
#include "family/kyrldap/LDAPConnectionNames.h"
#include "family/kyrldap/ui/ConfigureLDAP.h"
#include "monitor/CReceiveServiceParams.h"
#include "monitor/CRulesServiceParams.h"
#include "monitor/connections/CDomainSubstitution.h"
#include "monitor/connections/CExclusionsDlg.h"
#include "monitor/connections/CProtDomainDlg.h"
#include "monitor/core/PageProtocol.h"
#include "platform/afx/AfxColl.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/DataExchange.h"
#include "monitor/core/SettingsPageRegistry.h"

namespace {
// The values that stand in for out-of-range ones in fields the user cannot edit.
constexpr int kPerConnectionWhenOff = 5, kPerIPWhenOff = 30, kDefaultHours = 24;
}  // namespace

IMPLEMENT_DYNCREATE(CDhaDetectionDlg, CSettingsPage)

static SettingsPageRegistration<CDhaDetectionDlg> registration("CDhaDetectionDlg", &CDhaDetectionDlg::SetData);

BEGIN_MESSAGE_MAP(CDhaDetectionDlg, CSettingsPage)
  ON_BN_CLICKED(kEnable, OnEnable)
  ON_BN_CLICKED(kSubstitution, OnSubstitutionSwitch)
  ON_BN_CLICKED(kLogOnly, OnAction)
  ON_BN_CLICKED(kDeny, OnAction)
  ON_BN_CLICKED(kLDAP, OnLDAP)
  ON_BN_CLICKED(kExclude, OnExclude)
  ON_BN_CLICKED(kSubstitutionButton, OnDomainSubstitution)
  ON_EN_CHANGE(kPerConnection, OnFieldChange)
  ON_EN_CHANGE(kPerIP, OnFieldChange)
  ON_EN_CHANGE(kHours, OnFieldChange)
END_MESSAGE_MAP()

CDhaDetectionDlg::CDhaDetectionDlg(CWnd* parent) : CSettingsPage(IDD, parent) {}

// The data manager and the protected domains page are kept even when `receive` is null. The cast
// gives null for a window of any other class, and OnDomainSubstitution then uses the config's
// domains.
void CDhaDetectionDlg::SetData(CReceiveServiceParams* receive, CRulesServiceParams* rules, DataManager* dataManager,
                               CWnd* protectedDomainsPage) {
  m_dataManager = dataManager;
  m_protectedDomainsPage = dynamic_cast<CProtDomainDlg*>(protectedDomainsPage);
  if (receive == nullptr) {
    return;
  }
  m_params = receive;
  m_rules = rules;
  const ReceiveServiceConfig& config = receive->getConfig();
  m_bEnabled = config.isDHADetectionEnabled() ? TRUE : FALSE;
  m_bDomainSubstitution = config.isDHADomainSubstitutionEnabled() ? TRUE : FALSE;
  m_nAction = config.getDHAAction();
  m_nPerConnection = config.getMaxInvalidAddrsPerConForDHA();
  m_nPerIP = config.getMaxInvalidAddrsPerIPForDHA();
  m_nHours = config.getDHAHoursToBlock();
  m_exclusions = config.getDHAExclusionList();
  m_substitutions = config.getDHADomainSubstitutions();
}

void CDhaDetectionDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Check(dx, kEnable, m_bEnabled);
  DDX_Check(dx, kSubstitution, m_bDomainSubstitution);
  DDX_Text(dx, kPerConnection, m_nPerConnection);
  // The counts must be 1 to 100 and the hours 1 to 60. A failed check makes UpdateData(TRUE)
  // return false.
  DDV_MinMaxUInt(dx, m_nPerConnection, 1, 100);
  DDX_Text(dx, kPerIP, m_nPerIP);
  DDV_MinMaxUInt(dx, m_nPerIP, 1, 100);
  DDX_Text(dx, kHours, m_nHours);
  DDV_MinMaxUInt(dx, m_nHours, 1, 60);
}

BOOL CDhaDetectionDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  AttachSpin(*this, kPerConnectionSpin, kPerConnection, 1, 100);
  AttachSpin(*this, kPerIPSpin, kPerIP, 1, 100);
  // Action 0 selects "log only" and every other value selects "deny".
  CheckRadioButton(kLogOnly, kDeny, m_nAction == 0 ? kLogOnly : kDeny);
  // The text limits of 3 and 2 digits match the maxima of 100 and 60.
  GetDlgItem(kPerConnection)->SendMessage(EM_LIMITTEXT, 3);
  GetDlgItem(kPerIP)->SendMessage(EM_LIMITTEXT, 3);
  GetDlgItem(kHours)->SendMessage(EM_LIMITTEXT, 2);
  ApplyEnableStates();
  // Setting up the controls fires change notifications, so the flag is cleared afterwards.
  m_bModified = false;
  return TRUE;
}

void CDhaDetectionDlg::ApplyEnableStates() {
  // Enabling follows `m_bEnabled`, not the box, so the box can stay ticked while the controls are
  // greyed.
  const bool on = m_bEnabled == 1;
  for (int id : {kLogOnly, kDeny, kLDAP, kExclude, kPerConnection, kPerConnectionSpin, kPerConnectionLabel, kPerIP,
                 kPerIPSpin, kPerIPLabel, kLDAPText, kSubstitution}) {
    GetDlgItem(id)->EnableWindow(on);
  }
  const bool substitution = on && IsDlgButtonChecked(kSubstitution) == BST_CHECKED;
  GetDlgItem(kSubstitutionText)->EnableWindow(substitution);
  GetDlgItem(kSubstitutionButton)->EnableWindow(substitution);
  // The hours field is usable only while "deny" is chosen.
  const bool hours = on && IsDlgButtonChecked(kLogOnly) != BST_CHECKED;
  GetDlgItem(kHours)->EnableWindow(hours);
  GetDlgItem(kHoursLabel)->EnableWindow(hours);
  // What a disabled field would be replaced by on validation, at once.
  KeepDisabledInRange(*this, kPerConnection, 1, 100, kPerConnectionWhenOff);
  KeepDisabledInRange(*this, kPerIP, 1, 100, kPerIPWhenOff);
  KeepDisabledInRange(*this, kHours, 1, 60, kDefaultHours);
}

bool CDhaDetectionDlg::ValidatePage() {
  // Values are read from the controls rather than the members, before any data exchange.
  const bool boxChecked = IsDlgButtonChecked(kEnable) == BST_CHECKED;
  struct Limit {
    int id;
    int high;
    UINT message;
    int replacement;
  };
  for (const Limit& limit :
       {Limit{kPerConnection, 100, 61506, kPerConnectionWhenOff}, Limit{kPerIP, 100, 61507, kPerIPWhenOff}}) {
    const int value = ReadPageInt(*this, limit.id);
    // With the box ticked, an out-of-range count shows its message, gets focus and fails. With the
    // box cleared, it is silently replaced: for example, a per-IP value of 0 becomes 30.
    if (value > 0 && value <= limit.high) continue;
    if (boxChecked) {
      AfxMessageBox(LoadResString(limit.message), MB_ICONEXCLAMATION);
      GetDlgItem(limit.id)->SetFocus();
      return false;
    }
    SetDlgItemInt(limit.id, static_cast<UINT>(limit.replacement));
  }
  const int hours = ReadPageInt(*this, kHours);
  // Hours are checked only under "deny". For example, 61 fails with the box ticked and becomes 24
  // with it cleared.
  if (IsDlgButtonChecked(kDeny) == BST_CHECKED && (hours <= 0 || hours > 60)) {
    if (boxChecked) {
      CheckRadioButton(kLogOnly, kDeny, kDeny);
      AfxMessageBox(LoadResString(61505), MB_ICONEXCLAMATION);
      GetDlgItem(kHours)->SetFocus();
      return false;
    }
    SetDlgItemInt(kHours, kDefaultHours);
  }
  return true;
}

bool CDhaDetectionDlg::Validate() {
  // ValidatePage runs first so its replacements are in place before the data exchange range
  // checks.
  if (!ValidatePage() || !UpdateData(TRUE)) {
    return false;
  }
  // Detection needs at least one LDAP connection; message 61488 is shown when there is none.
  if (m_bEnabled == 1) {
    CStringList names;
    GetLDAPConnectionNames(m_dataManager, &names);
    if (names.IsEmpty()) {
      AfxMessageBox(LoadResString(61488), MB_ICONEXCLAMATION);
      return false;
    }
  }
  return true;
}

void CDhaDetectionDlg::OnEnable() {
  // Validation can fail only while the box is ticked, since cleared-box values are replaced
  // silently.
  if (ValidatePage()) {
    UpdateData(TRUE);
  } else {
    // The box stays checked but detection counts as off until it is clicked again.
    CheckDlgButton(kEnable, BST_CHECKED);
    m_bEnabled = FALSE;
  }
  ApplyEnableStates();
  m_bModified = true;
}

void CDhaDetectionDlg::OnSubstitutionSwitch() {
  m_bDomainSubstitution = IsDlgButtonChecked(kSubstitution) == BST_CHECKED ? TRUE : FALSE;
  ApplyEnableStates();
  m_bModified = true;
}

void CDhaDetectionDlg::OnAction() {
  if (IsDlgButtonChecked(kLogOnly) == BST_CHECKED) {
    const int hours = ReadPageInt(*this, kHours);
    // An out-of-range hours value is set to 24 before the field is greyed.
    if (hours <= 0 || hours > 60) SetDlgItemInt(kHours, kDefaultHours);
    m_nAction = 0;
  } else {
    m_nAction = 1;
  }
  ApplyEnableStates();
  m_bModified = true;
}

// Any edit of the three number fields marks the page changed.
void CDhaDetectionDlg::OnFieldChange() { m_bModified = true; }

void CDhaDetectionDlg::OnLDAP() {
  // A zero result leaves every changed flag alone. Otherwise the receive config, its third flag
  // and the rules config are all marked changed.
  if (ConfigureLDAP(this, m_dataManager) == 0) {
    return;
  }
  if (m_params != nullptr) {
    m_params->SetConfigChanged(1);
    m_params->SetThirdChanged(1);  // the directory connections changed
  }
  if (m_rules != nullptr) m_rules->SetConfigChanged(1);
}

void CDhaDetectionDlg::OnExclude() {
  CDHAExclusionsDlg dlg(this);
  dlg.m_list = m_exclusions;
  if (dlg.DoModal() == IDOK) {
    m_exclusions = dlg.m_list;
    m_bModified = true;
  }
}

void CDhaDetectionDlg::OnDomainSubstitution() {
  // The protected domains page's current list is preferred, then the config's list, then an empty
  // list.
  const std::vector<ProtectedDomain> domains = m_protectedDomainsPage != nullptr
                                                   ? m_protectedDomainsPage->GetProtectedDomains()
                                                   : (m_params != nullptr ? m_params->getConfig().getProtectedDomains()
                                                                          : std::vector<ProtectedDomain>{});
  CDomainSubstitution dlg(domains, m_substitutions, this);
  if (dlg.DoModal() == IDOK) {
    m_substitutions = dlg.m_substitutions;
    m_bModified = true;
  }
}

// A failed validation returns nonzero and zero is returned otherwise.
LRESULT CDhaDetectionDlg::OnQueryLeave(WPARAM, LPARAM) { return Validate() ? 0 : 1; }

LRESULT CDhaDetectionDlg::OnApply(WPARAM, LPARAM) {
  if (!Validate()) {
    return 0;
  }
  if (m_params != nullptr && m_bModified) {
    ReceiveServiceConfig& config = m_params->getConfig();
    config.setIsDHADetectionEnabled(m_bEnabled == 1);
    config.setIsDHADomainSubstitutionEnabled(m_bDomainSubstitution == 1);
    // Action 0 maps to log only and any other value to deny connections.
    config.setDHAAction(m_nAction == 0 ? ReceiveServiceConfig::DHA_LOG_ONLY : ReceiveServiceConfig::DHA_DENY_CONNECTIONS);
    config.setMaxInvalidAddrsPerConForDHA(m_nPerConnection);
    config.setMaxInvalidAddrsPerIPForDHA(m_nPerIP);
    config.setDHAHoursToBlock(m_nHours);
    config.setDHAExclusionList(m_exclusions);
    config.setDHADomainSubstitutions(m_substitutions);
    m_params->SetConfigChanged(1);
  }
  return 1;
}
