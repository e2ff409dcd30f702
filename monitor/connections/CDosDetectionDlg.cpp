// The denial-of-service detection page.
#include "monitor/connections/CDosDetectionDlg.h"

#include "Common/Gui/GuiResources.h"
#include "monitor/CReceiveServiceParams.h"
#include "monitor/connections/CExclusionsDlg.h"
#include "monitor/core/PageProtocol.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/CToolTipCtrl.h"
#include "platform/ui/DataExchange.h"
#include "monitor/core/SettingsPageRegistry.h"

namespace {
// The values that stand in for out-of-range ones in fields the user cannot edit.
constexpr int kSessionsWhenOff = 5, kDefaultHours = 24;
}  // namespace

IMPLEMENT_DYNCREATE(CDosDetectionDlg, CSettingsPage)

static SettingsPageRegistration<CDosDetectionDlg> registration("CDosDetectionDlg", &CDosDetectionDlg::SetData);

// Both action radios share OnAction; changes in the two edit fields only mark the page modified.
BEGIN_MESSAGE_MAP(CDosDetectionDlg, CSettingsPage)
  ON_BN_CLICKED(kEnable, OnEnable)
  ON_BN_CLICKED(kLogOnly, OnAction)
  ON_BN_CLICKED(kDeny, OnAction)
  ON_BN_CLICKED(kExclude, OnExclude)
  ON_EN_CHANGE(kSessions, OnFieldChange)
  ON_EN_CHANGE(kHours, OnFieldChange)
  ON_NOTIFY_EX(TTN_NEEDTEXT, 0, OnToolTipText)
END_MESSAGE_MAP()

CDosDetectionDlg::CDosDetectionDlg(CWnd* parent) : CSettingsPage(IDD, parent) {}

// With a null params the defaults and a null m_params stay, so OnApply then writes nothing.
void CDosDetectionDlg::SetData(CReceiveServiceParams* params) {
  if (params == nullptr) {
    return;
  }
  m_params = params;
  const ReceiveServiceConfig& config = params->getConfig();
  m_bEnabled = config.isDOSDetectionEnabled() ? TRUE : FALSE;
  m_nAction = config.getDOSAction();
  m_nSessions = config.getMaxIncompleteSessions();
  m_nHours = config.getDOSBlockHours();
  m_exclusions = config.getDOSExcludeList();
}

void CDosDetectionDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Check(dx, kEnable, m_bEnabled);
  DDX_Text(dx, kSessions, m_nSessions);
  // These range checks run on every UpdateData(TRUE), disabled fields included. That is why
  // out-of-range values in locked fields are rewritten before it runs.
  DDV_MinMaxUInt(dx, m_nSessions, 1, 100);
  DDX_Text(dx, kHours, m_nHours);
  DDV_MinMaxUInt(dx, m_nHours, 1, 60);
}

BOOL CDosDetectionDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  EnableToolTips(TRUE);
  // The spin range matches the 1..100 of the sessions check.
  AttachSpin(*this, kSpin, kSessions, 1, 100);
  CheckRadioButton(kLogOnly, kDeny, m_nAction != 0 ? kDeny : kLogOnly);
  // Three and two digits are just enough for the maxima 100 and 60.
  GetDlgItem(kSessions)->SendMessage(EM_LIMITTEXT, 3);
  GetDlgItem(kHours)->SendMessage(EM_LIMITTEXT, 2);
  ApplyEnableStates();
  // Reset last, so the setup above does not leave the page marked modified.
  m_bModified = false;
  return TRUE;
}

void CDosDetectionDlg::ApplyEnableStates() {
  const BOOL on = m_bEnabled == 1;
  for (int id : {kLogOnly, kDeny, kSessions, kSpin, kSessionsLabel, kExclude}) GetDlgItem(id)->EnableWindow(on);
  // The hours stay open only while the page is enabled and log only is not the checked action.
  const BOOL hours = on && IsDlgButtonChecked(kLogOnly) != BST_CHECKED;
  GetDlgItem(kHours)->EnableWindow(hours);
  GetDlgItem(kHoursLabel)->EnableWindow(hours);
  // What a disabled field would be replaced by on validation, at once.
  KeepDisabledInRange(*this, kSessions, 1, 100, kSessionsWhenOff);
  KeepDisabledInRange(*this, kHours, 1, 60, kDefaultHours);
}

bool CDosDetectionDlg::Validate() {
  // Reads the controls, not the members, since it runs before UpdateData.
  const bool boxChecked = IsDlgButtonChecked(kEnable) == BST_CHECKED;
  const int sessions = ReadPageInt(*this, kSessions);
  // With the box unchecked, a bad count such as 0 or 250 is quietly replaced by 5 so that the
  // later data exchange passes. With the box checked, the user must correct it.
  if (sessions <= 0 || sessions > 100) {
    if (boxChecked) {
      AfxMessageBox(LoadResString(61504), MB_ICONEXCLAMATION);
      GetDlgItem(kSessions)->SetFocus();
      return false;
    }
    SetDlgItemInt(kSessions, kSessionsWhenOff);
  }
  const int hours = ReadPageInt(*this, kHours);
  // The hours are checked here only when deny is selected.
  if (IsDlgButtonChecked(kDeny) == BST_CHECKED && (hours <= 0 || hours > 60)) {
    if (boxChecked) {
      CheckRadioButton(kLogOnly, kDeny, kDeny);
      AfxMessageBox(LoadResString(61472), MB_ICONEXCLAMATION);
      GetDlgItem(kHours)->SetFocus();
      return false;
    }
    SetDlgItemInt(kHours, kDefaultHours);
  }
  return true;
}

void CDosDetectionDlg::OnEnable() {
  if (Validate()) {
    // The box has already toggled when this runs. Validate refuses only while the box is checked,
    // so unchecking always passes.
    UpdateData(TRUE);
  } else {
    // The box stays checked: the fields stay open so the bad value can be corrected.
    m_bEnabled = TRUE;
  }
  ApplyEnableStates();
  m_bModified = true;
}

// Choosing log only locks the hours field, so an out-of-range value there is replaced by 24 first.
void CDosDetectionDlg::OnAction() {
  if (IsDlgButtonChecked(kLogOnly) == BST_CHECKED) {
    const int hours = ReadPageInt(*this, kHours);
    if (hours <= 0 || hours > 60) SetDlgItemInt(kHours, kDefaultHours);
    m_nAction = 0;
  } else {
    m_nAction = 1;
  }
  ApplyEnableStates();
  m_bModified = true;
}

void CDosDetectionDlg::OnFieldChange() { m_bModified = true; }

void CDosDetectionDlg::OnExclude() {
  // The exclusions dialog edits a copy; only OK brings the list back.
  CDOSExclusionsDlg dlg(this);
  dlg.m_list = m_exclusions;
  if (dlg.DoModal() == IDOK) {
    m_exclusions = dlg.m_list;
    m_bModified = true;
  }
}

// Returns 0 when the page validates and its values were read, and 1 otherwise.
LRESULT CDosDetectionDlg::OnQueryLeave(WPARAM, LPARAM) { return Validate() && UpdateData(TRUE) ? 0 : 1; }

LRESULT CDosDetectionDlg::OnApply(WPARAM, LPARAM) {
  if (!Validate() || !UpdateData(TRUE)) {
    return 0;
  }
  // If nothing was edited since opening, apply leaves the configuration untouched.
  if (m_params != nullptr && m_bModified) {
    ReceiveServiceConfig& config = m_params->getConfig();
    config.setIsDOSDetectionEnabled(m_bEnabled == 1);
    // Any nonzero action counts as deny, as it does for the radio set in OnInitDialog.
    config.setDOSAction(m_nAction == 0 ? ReceiveServiceConfig::DOS_LOG_ONLY : ReceiveServiceConfig::DOS_DENY_CONNECTIONS);
    config.setMaxIncompleteSessions(m_nSessions);
    config.setDOSBlockHours(m_nHours);
    config.setDOSExcludeList(m_exclusions);
    m_params->SetConfigChanged(1);
  }
  return 1;
}
