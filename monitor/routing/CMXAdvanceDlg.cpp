// The MX lookup properties dialog.
#include "monitor/routing/CMXAdvanceDlg.h"

#include "Common/Gui/ContextHelp.h"
#include "Common/Gui/GuiResources.h"
#include "family/qelplatform/Tracer.h"
#include "monitor/CSendServiceParams.h"
#include "monitor/core/CertificateCheck.h"
#include "monitor/core/ControlToolTips.h"
#include "monitor/core/PageProtocol.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/CToolTipCtrl.h"
#include "platform/ui/DataExchange.h"

using enum CMXAdvanceDlg::Control;

namespace {
constexpr int kHelpTopic = 703;
constexpr int kDefaultHours = 24;
}  // namespace

BEGIN_MESSAGE_MAP(CMXAdvanceDlg, CDialog)
  ON_BN_CLICKED(kAlways, OnDirect)
  ON_BN_CLICKED(kNever, OnDirect)
  ON_BN_CLICKED(kMXCheck, OnMXCache)
  ON_BN_CLICKED(kNEDCheck, OnNEDCache)
  ON_BN_CLICKED(kTLSForOthers, OnTLSForOthers)
  ON_BN_CLICKED(kAdd, OnAdd)
  ON_BN_CLICKED(kEdit, OnEdit)
  ON_BN_CLICKED(kDelete, OnDelete)
  ON_BN_CLICKED(kOK, OnOK)
  ON_BN_CLICKED(kCancel, OnCancel)
  ON_NOTIFY(LVN_ITEMCHANGED, kList, OnItemChanged)
  ON_WM_HELPINFO()
  ON_NOTIFY_EX(TTN_NEEDTEXT, 0, OnToolTipText)
  ON_MESSAGE(WM_PAGE_QUERYLEAVE, OnQueryLeave)
  ON_MESSAGE(WM_PAGE_APPLY, OnPageApply)
END_MESSAGE_MAP()

CMXAdvanceDlg::CMXAdvanceDlg(CWnd* parent) : CDialog(static_cast<UINT>(IDD), parent) {
  SetTemplateModule(amGuiResources());
}

void CMXAdvanceDlg::SetData(CSendServiceParams* params, DataManager* dataManager) {
  // A missing data manager is only logged; the dialog still takes the parameters and reads its
  // values from the send configuration.
  if (dataManager == nullptr) Tracer::TraceError(L"ASSERT(%s) false at %s:%d", L"m_pDM", L"MXAdvanceDlg", 46);
  m_params = params;
  m_dataManager = dataManager;
  if (params == nullptr) {
    return;
  }
  const SendServiceConfig& c = params->getConfig();
  m_bDirectConnect = c.isDirectConnectEnabled() ? TRUE : FALSE;
  m_bMXCaching = c.isMXCachingEnabled() ? TRUE : FALSE;
  m_nMXCacheTime = c.getMXCacheTime();
  m_bNEDCaching = c.isNEDCachingEnabled() ? TRUE : FALSE;
  m_nNEDCacheTime = c.getNEDCacheTime();
  m_bTLSForOthers = c.isSSLEnabledForMX() ? TRUE : FALSE;
  m_tlsDomains = c.getTLSDomains();
}

// The list's changed flag is carried over, so relay domains edited in an earlier dialog are still
// written at Apply. The parameters and data manager are not copied, so SetData has to be called
// first.
void CMXAdvanceDlg::TakeValues(const CMXAdvanceDlg& other) {
  m_bDirectConnect = other.m_bDirectConnect;
  m_bMXCaching = other.m_bMXCaching;
  m_bNEDCaching = other.m_bNEDCaching;
  m_nMXCacheTime = other.m_nMXCacheTime;
  m_nNEDCacheTime = other.m_nNEDCacheTime;
  m_bTLSForOthers = other.m_bTLSForOthers;
  m_tlsDomains = other.m_tlsDomains;
  m_bListChanged = other.m_bListChanged;
}

// The exchange stops at the first field that fails its 1-24 check, leaving the members after it
// unchanged. The boxes come before the hours, so they are always exchanged. The direct-connect
// radio buttons are not exchanged here; OnDirect reads them.
void CMXAdvanceDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Check(dx, kMXCheck, m_bMXCaching);
  DDX_Check(dx, kNEDCheck, m_bNEDCaching);
  DDX_Text(dx, kMXHours, m_nMXCacheTime);
  DDV_MinMaxUInt(dx, m_nMXCacheTime, 1, 24);
  DDX_Text(dx, kNEDHours, m_nNEDCacheTime);
  DDV_MinMaxUInt(dx, m_nNEDCacheTime, 1, 24);
  DDX_Check(dx, kTLSForOthers, m_bTLSForOthers);
}

BOOL CMXAdvanceDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  EnableToolTips(TRUE);
  m_list.SubclassDlgItem(kList, this);
  m_list.SetDomains(m_tlsDomains, m_dataManager);
  // Radio buttons are set from the member, and OnDirect reads them back on each click.
  CheckRadioButton(kAlways, kNever, m_bDirectConnect ? kAlways : kNever);
  // As clicks: a box stored off over hours out of range is ticked again, its field left open to mend them.
  OnMXCache();
  OnNEDCache();
  UpdateButtons();
  // Set on every opening, so Apply writes the dialog's values even when nothing was touched.
  m_bModified = true;
  return TRUE;
}

// A caching box clicked: the data exchanged; a box cleared while its hours are not 1-24 is ticked again.
// When the exchange stopped before the box, the hours typed decide.
void CMXAdvanceDlg::CacheSwitch(int check, int edit, int& member, const UINT& hours) {
  // Example: the MX box is stored off and the field shows 30. The exchange reads the unticked box,
  // which equals before, then stops at 30. The typed value is over 24, so the box is ticked again
  // and the member set to TRUE.
  const int before = member;
  UpdateData(TRUE);
  if (member == before) {
    const int typed = ReadPageInt(*this, edit);
    if (typed <= 0 || typed > 24) {
      CheckDlgButton(check, BST_CHECKED);
      member = TRUE;
      return;
    }
  }
  // hours holds the last value that passed the exchange. With the box cleared, a value such as 0
  // would be saved while its field is disabled, so the box is ticked again instead.
  if (IsDlgButtonChecked(check) != BST_CHECKED && (hours < 1 || hours > 24)) {
    CheckDlgButton(check, BST_CHECKED);
    return;
  }
  // The field is editable only while its box is ticked.
  GetDlgItem(edit)->EnableWindow(IsDlgButtonChecked(check) == BST_CHECKED);
  // Text the exchange could not take (it kept the member), such as a number too large, gives way to the hours
  // last exchanged.
  KeepDisabledInRange(*this, edit, 1, 24, hours >= 1 && hours <= 24 ? static_cast<int>(hours) : kDefaultHours);
  m_bModified = true;
}

void CMXAdvanceDlg::OnMXCache() { CacheSwitch(kMXCheck, kMXHours, m_bMXCaching, m_nMXCacheTime); }

void CMXAdvanceDlg::OnNEDCache() { CacheSwitch(kNEDCheck, kNEDHours, m_bNEDCaching, m_nNEDCacheTime); }

void CMXAdvanceDlg::OnDirect() {
  // Only the "always" button decides the value. Any other state, including neither button checked,
  // counts as FALSE.
  m_bDirectConnect = IsDlgButtonChecked(kAlways) == BST_CHECKED ? TRUE : FALSE;
  m_bModified = true;
}

void CMXAdvanceDlg::OnTLSForOthers() {
  UpdateData(TRUE);
  // The certificate warning appears only when the box is turned on, not when it is cleared.
  if (m_bTLSForOthers == 1) WarnUnlessCertificateInstalled(m_dataManager);
  m_bModified = true;
}

// Edit needs exactly one selected domain, and Delete needs at least one. Add is always enabled.
void CMXAdvanceDlg::UpdateButtons() {
  const UINT selected = m_list.GetSelectedCount();
  GetDlgItem(kAdd)->EnableWindow(TRUE);
  GetDlgItem(kEdit)->EnableWindow(selected == 1);
  GetDlgItem(kDelete)->EnableWindow(selected >= 1);
}

void CMXAdvanceDlg::OnAdd() {
  m_list.AddDomain();
  UpdateButtons();
}

void CMXAdvanceDlg::OnEdit() {
  m_list.EditSelectedDomain();
  UpdateButtons();
}

void CMXAdvanceDlg::OnDelete() {
  m_list.RemoveSelectedDomains();
  UpdateButtons();
}

void CMXAdvanceDlg::OnItemChanged(NMHDR*, LRESULT* result) {
  UpdateButtons();
  *result = 0;
}

BOOL CMXAdvanceDlg::OnHelpInfo(HELPINFO*) {
  ShowHelpTopic(kHelpTopic);
  return TRUE;
}

void CMXAdvanceDlg::OnOK() {
  // A field that fails its check keeps the dialog open.
  if (!UpdateData(TRUE)) {
    return;
  }
  // Taken before EndDialog, while the list window still exists.
  TakeList();
  EndDialog(IDOK);
}

void CMXAdvanceDlg::TakeList() {
  m_tlsDomains = m_list.GetDomains();
  // ORed so that a change made in this or an earlier dialog is not lost when a later one leaves
  // the list untouched.
  m_bListChanged = m_bListChanged || m_list.IsChanged();
}

// A return of 0 lets the settings dialog leave the page; 1 keeps it here.
LRESULT CMXAdvanceDlg::OnQueryLeave(WPARAM, LPARAM) { return UpdateData(TRUE) ? 0 : 1; }

// Returns 0 when a field fails, and 1 after the values are taken and applied.
LRESULT CMXAdvanceDlg::OnPageApply(WPARAM, LPARAM) {
  if (!UpdateData(TRUE)) {
    return 0;
  }
  TakeList();
  Apply();
  return 1;
}

void CMXAdvanceDlg::OnCancel() { EndDialog(IDCANCEL); }

void CMXAdvanceDlg::Apply() {
  // Nothing is written without parameters or without a change to the fields or the list.
  if (m_params == nullptr || (!m_bModified && !m_bListChanged)) {
    return;
  }
  SendServiceConfig& c = m_params->getConfig();
  c.setIsDirectConnectEnabled(m_bDirectConnect == 1);
  c.setIsMXCachingEnabled(m_bMXCaching == 1);
  c.setMXCacheTime(m_nMXCacheTime);
  c.setIsNEDCachingEnabled(m_bNEDCaching == 1);
  c.setNEDCacheTime(m_nNEDCacheTime);
  c.setIsSSLEnabledForMX(m_bTLSForOthers == 1);
  c.setTLSDomains(m_tlsDomains);
  // Marks the send configuration as changed so its owner saves it.
  m_params->SetConfigChanged(1);
}

BOOL CMXAdvanceDlg::OnToolTipText(UINT, NMHDR* header, LRESULT*) { return AnswerControlToolTip(header); }
