// The reverse DNS lookup page.
#include "monitor/connections/CDNSLookupDlg.h"

#include "Common/Gui/GuiResources.h"
#include "family/qelregistry/QELRegistryCurrentUser.h"
#include "monitor/CReceiveServiceParams.h"
#include "monitor/connections/CDNSEnableWarning.h"
#include "monitor/connections/CExclusionsDlg.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/DataExchange.h"
#include "monitor/core/SettingsPageRegistry.h"

IMPLEMENT_DYNCREATE(CDNSLookupDlg, CSettingsPage)

static SettingsPageRegistration<CDNSLookupDlg> registration("CDNSLookupDlg", &CDNSLookupDlg::SetData);

BEGIN_MESSAGE_MAP(CDNSLookupDlg, CSettingsPage)
  ON_BN_CLICKED(kEnable, OnEnable)
  ON_BN_CLICKED(kLogOnly, OnActionChoice)
  ON_BN_CLICKED(kReject, OnActionChoice)
  ON_BN_CLICKED(kNoRecord, OnActionChoice)
  ON_BN_CLICKED(kNoMatch, OnActionChoice)
  ON_BN_CLICKED(kExclude, OnExclude)
END_MESSAGE_MAP()

CDNSLookupDlg::CDNSLookupDlg(CWnd* parent)
    : CSettingsPage(IDD, parent),
      m_bWarningSuppressed(QELRegistryCurrentUser::getMonitorRegistry().showDNSWarning() ? TRUE : FALSE) {
}

// A null `params` keeps the defaults, and apply then writes nothing.
void CDNSLookupDlg::SetData(CReceiveServiceParams* params) {
  if (params == nullptr) {
    return;
  }
  m_params = params;
  const ReceiveServiceConfig& config = params->getConfig();
  m_bEnabled = config.isClientNameLookupEnabled() ? TRUE : FALSE;
  m_nAction = config.getDNSAction();
  m_exclusions = config.getDNSExclusionList();
}

// Rejecting gives 3 for both boxes, 1 for no record and 2 for no match. Logging only gives 6, 4
// and 5, and 0 when neither box is ticked. Rejecting with neither box ticked keeps `previous`,
// which OnApply then refuses.
int CDNSLookupDlg::EncodeAction(bool reject, bool noRecord, bool noMatch, int previous) {
  if (reject) {
    if (noRecord && noMatch) return 3;
    if (noRecord) return 1;
    if (noMatch) return 2;
    return previous;
  }
  if (noRecord && noMatch) return 6;
  if (noRecord) return 4;
  if (noMatch) return 5;
  return 0;
}

void CDNSLookupDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Check(dx, kEnable, m_bEnabled);
  DDX_Check(dx, kNoRecord, m_bNoRecord);
  DDX_Check(dx, kNoMatch, m_bNoMatch);
}

BOOL CDNSLookupDlg::OnInitDialog() {
  // The action is decoded before CDialog::OnInitDialog so the data exchange ticks the boxes. For
  // example, 5 gives "log only" with the no-match box ticked. A value outside 0 to 6 clears both
  // boxes and selects "log only".
  const bool reject = m_nAction >= 1 && m_nAction <= 3;
  const bool known = m_nAction >= 0 && m_nAction <= 6;
  m_bNoRecord = known && (m_nAction == 1 || m_nAction == 3 || m_nAction == 4 || m_nAction == 6);
  m_bNoMatch = known && (m_nAction == 2 || m_nAction == 3 || m_nAction == 5 || m_nAction == 6);
  CDialog::OnInitDialog();
  CheckRadioButton(kLogOnly, kReject, reject ? kReject : kLogOnly);
  // The members are read back from the controls just set.
  UpdateData(TRUE);
  ApplyEnableStates();
  return TRUE;
}

void CDNSLookupDlg::ApplyEnableStates() {
  const BOOL on = m_bEnabled == 1;
  for (int id : {kExclude, kLogOnly, kReject}) GetDlgItem(id)->EnableWindow(on);
  // The two boxes can be changed only while checking is on and "reject" is chosen. Under "log
  // only" they are greyed but still count for actions 4 to 6.
  const BOOL boxes = on && IsDlgButtonChecked(kReject) == BST_CHECKED;
  GetDlgItem(kNoRecord)->EnableWindow(boxes);
  GetDlgItem(kNoMatch)->EnableWindow(boxes);
}

void CDNSLookupDlg::OnActionChoice() {
  // Controls are read first so the encoding uses the current ticks.
  UpdateData(TRUE);
  ApplyEnableStates();
  m_nAction = EncodeAction(IsDlgButtonChecked(kReject) == BST_CHECKED, m_bNoRecord == 1, m_bNoMatch == 1, m_nAction);
  m_bModified = true;
}

void CDNSLookupDlg::OnEnable() {
  UpdateData(TRUE);
  ApplyEnableStates();
  // The warning appears only when the check is switched on and it is not suppressed. Only OK
  // stores the "do not show" choice, per user.
  if (m_bEnabled == 1 && !m_bWarningSuppressed) {
    CDNSEnableWarning warning(this);
    if (warning.DoModal() == IDOK) {
      m_bWarningSuppressed = warning.m_bDontShow;
      MonitorRegistry monitor = QELRegistryCurrentUser::getMonitorRegistry();
      monitor.setShowDNSWarning(m_bWarningSuppressed == 1);
      QELRegistryCurrentUser::setMonitorRegistry(monitor);
    }
  }
  // The page counts as changed even when the warning is cancelled.
  m_bModified = true;
}

void CDNSLookupDlg::OnExclude() {
  CDNSExclusionsDlg dlg(this);
  // The exclusion list is copied in and copied back only on OK.
  dlg.m_list = m_exclusions;
  if (dlg.DoModal() == IDOK) {
    m_exclusions = dlg.m_list;
    m_bModified = true;
  }
}

LRESULT CDNSLookupDlg::OnApply(WPARAM, LPARAM) {
  if (!UpdateData(TRUE)) {
    return 0;
  }
  // Rejecting needs at least one failure box ticked. Otherwise a message is shown, the no-record
  // box gets focus and the apply is refused.
  if (IsDlgButtonChecked(kReject) == BST_CHECKED && m_bNoRecord != 1 && m_bNoMatch != 1) {
    AfxMessageBox(LoadResString(13054), MB_ICONEXCLAMATION);
    GetDlgItem(kNoRecord)->SetFocus();
    return 0;
  }
  // The config is written only after a change.
  if (m_params != nullptr && m_bModified) {
    ReceiveServiceConfig& config = m_params->getConfig();
    config.setIsClientNameLookupEnabled(m_bEnabled == 1);
    config.setDNSAction(static_cast<ReceiveServiceConfig::DNSAction>(m_nAction));
    config.setDNSExclusionList(m_exclusions);
    m_params->SetConfigChanged(1);
  }
  return 1;
}
