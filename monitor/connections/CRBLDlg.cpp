// The reputation and DNS blacklist page.
#include "monitor/connections/CRBLDlg.h"

#include "Common/Gui/GuiResources.h"
#include "monitor/CReceiveServiceParams.h"
#include "monitor/connections/CDlgSmtpListEntry.h"
#include "monitor/connections/CExclusionsDlg.h"
#include "monitor/connections/CMRVEdit.h"
#include "monitor/connections/ListRows.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/CDC.h"
#include "platform/ui/DataExchange.h"
#include "monitor/core/SettingsPageRegistry.h"

namespace {
// kServerEntryMode and kDomainFormOnly are passed to the entry dialog's SetEntry as its mode and
// its accepted form.
constexpr int kServerEntryMode = 0, kDomainFormOnly = 2;
constexpr UINT kServerEntryHelp = 726;
constexpr int kWarningIconSize = 16;
// The reputation server that OnInitDialog fills in when none is set, that ShowWarning compares
// against, and that OnConfigure offers as the default.
const CString kDefaultServer = ReceiveServiceConfig::DEFAULT_REPUTATION_SERVER;
}  // namespace

IMPLEMENT_DYNCREATE(CRBLDlg, CSettingsPage)

static SettingsPageRegistration<CRBLDlg> registration("CRBLDlg", &CRBLDlg::SetData);

BEGIN_MESSAGE_MAP(CRBLDlg, CSettingsPage)
  ON_BN_CLICKED(kAdd, OnAdd)
  ON_BN_CLICKED(kEdit, OnEdit)
  ON_BN_CLICKED(kDelete, OnDelete)
  ON_BN_CLICKED(kExclude, OnExclude)
  ON_BN_CLICKED(kDNS, OnDNSSwitch)
  ON_BN_CLICKED(kLogOnly, OnAction)
  ON_BN_CLICKED(kDeny, OnAction)
  ON_BN_CLICKED(kReputation, OnReputationSwitch)
  ON_BN_CLICKED(kConfigure, OnConfigure)
  ON_NOTIFY(LVN_ITEMCHANGED, kList, OnListChanged)
  ON_NOTIFY(NM_DBLCLK, kList, OnListDblClick)
  ON_WM_DRAWITEM()
END_MESSAGE_MAP()

CRBLDlg::CRBLDlg(CWnd* parent) : CSettingsPage(IDD, parent) {}

// A null params returns at once, so the page keeps its defaults and m_params stays null, which
// makes OnApply write nothing. Otherwise every value is copied, so edits stay on the page until
// OnApply.
void CRBLDlg::SetData(CReceiveServiceParams* params) {
  if (params == nullptr) {
    return;
  }
  m_params = params;
  const ReceiveServiceConfig& config = params->getConfig();
  m_bDNSBlackListing = config.isDNSBlackListingEnabled() ? TRUE : FALSE;
  m_bLogOnly = config.isOnlyLogIfBlackListedEnabled() ? TRUE : FALSE;
  m_bReputation = config.isAmbrelReputationEnabled() ? TRUE : FALSE;
  m_servers = config.getRBLServerList();
  m_exclusions = config.getRBLExclusionList();
  m_strServerURL = config.getMRVURL().c_str();
}

// Only the two switches go through data exchange. The action radios are set in OnInitDialog and
// read in OnAction, and the servers live in m_servers and the list.
void CRBLDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, kList, m_list);
  DDX_Check(dx, kReputation, m_bReputation);
  DDX_Check(dx, kDNS, m_bDNSBlackListing);
}

BOOL CRBLDlg::OnInitDialog() {
  // An empty reputation URL gets the default server and the switch on. This must come before
  // CDialog::OnInitDialog, whose data exchange puts m_bReputation into the check box.
  if (m_strServerURL.IsEmpty()) {
    m_strServerURL = kDefaultServer;
    m_bReputation = TRUE;
  }
  CDialog::OnInitDialog();
  m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
  RECT client{};
  m_list.GetClientRect(&client);
  // One untitled column as wide as the list's client area, so each row shows the whole server.
  m_list.InsertColumn(0, L"", LVCFMT_LEFT, client.right - client.left);
  GetDlgItem(kWarningIcon)->SetWindowPos(nullptr, 0, 0, kWarningIconSize, kWarningIconSize,
                                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  for (const std::wstring& server : m_servers) m_list.InsertItem(m_list.GetItemCount(), server.c_str());
  // Log only when m_bLogOnly is set, otherwise Deny; the two form one radio group.
  CheckRadioButton(kLogOnly, kDeny, m_bLogOnly ? kLogOnly : kDeny);
  // ApplyEnableStates and ShowWarning read the check boxes, so they must run after the data
  // exchange in CDialog::OnInitDialog.
  ApplyEnableStates();
  ShowWarning();
  SortRowsNoCase(m_list);
  SelectFirstRow(m_list);
  // Called again because SelectFirstRow changed the selection that Edit and Delete depend on.
  ApplyEnableStates();
  return TRUE;
}

// The list and its buttons follow the DNS box alone. Exclusions and the action serve either
// lookup, so they follow DNS or reputation, and Configure follows reputation. Edit and Delete are
// refined by the selection only while DNS is on.
void CRBLDlg::ApplyEnableStates() {
  const bool dns = IsDlgButtonChecked(kDNS) == BST_CHECKED;
  const bool reputation = IsDlgButtonChecked(kReputation) == BST_CHECKED;
  m_list.EnableWindow(dns);
  for (int id : {kAdd, kEdit, kDelete}) GetDlgItem(id)->EnableWindow(dns);
  for (int id : {kExclude, kLogOnly, kDeny}) GetDlgItem(id)->EnableWindow(dns || reputation);
  GetDlgItem(kConfigure)->EnableWindow(reputation);
  if (dns) UpdateListButtons(m_list, GetDlgItem(kAdd), GetDlgItem(kEdit), GetDlgItem(kDelete));
}

void CRBLDlg::ShowWarning() {
  const bool dns = IsDlgButtonChecked(kDNS) == BST_CHECKED;
  const bool reputation = IsDlgButtonChecked(kReputation) == BST_CHECKED;
  UINT text = 0;
  // Text 67 shows when neither check is on, or when DNS is on with no servers and reputation off.
  // Text 68 shows when reputation is on with a URL that differs from the default, ignoring case.
  // For example, DNS on with an empty list and reputation on with the default URL shows no
  // warning.
  if ((!dns && !reputation) || (dns && m_servers.empty() && !reputation)) {
    text = 67;
  } else if (reputation && m_strServerURL.CompareNoCase(kDefaultServer) != 0) {
    text = 68;
  }
  // With no case matched, the text is cleared and the icon hidden.
  SetDlgItemText(kWarningText, text != 0 ? LoadResString(text) : CString());
  GetDlgItem(kWarningIcon)->ShowWindow(text != 0 ? SW_SHOW : SW_HIDE);
}

// The system's warning icon, shrunk to the small square the page gives it.
void CRBLDlg::OnDrawItem(int id, LPDRAWITEMSTRUCT item) {
  // Only the warning icon is drawn here; other owner-drawn controls go to the base.
  if (id != kWarningIcon) {
    CSettingsPage::OnDrawItem(id, item);
    return;
  }
  CDC* dc = CDC::FromHandle(item->hDC);
  const RECT& r = item->rcItem;
  // DrawState scales the system warning icon into the control's rectangle, which OnInitDialog
  // sized to 16 by 16.
  dc->DrawState(CPoint(r.left, r.top), CSize(r.right - r.left, r.bottom - r.top), LoadIcon(nullptr, IDI_WARNING),
                DSS_NORMAL);
}

UINT CRBLDlg::CheckServer(const CString& value, const DomainList& others) const {
  const int dot = value.Find(L'.');
  const CString afterDot = dot >= 0 ? value.Mid(dot + 1) : CString();
  // Refused with 62 when the value is the reputation server, or when the part after its first dot
  // is. With server URL S, both "S" and "a.S" are refused, but "a.b.S" is not, since only the text
  // after the first dot is compared.
  if (value.CompareNoCase(m_strServerURL) == 0 || (dot >= 0 && afterDot.CompareNoCase(m_strServerURL) == 0)) {
    return 62;
  }
  // Otherwise a value already present in others gives 1409; 0 lets it through.
  return others.isValuePresenti(value.GetStdString()) ? 1409 : 0;
}

bool CRBLDlg::AskServer(CString& value, const DomainList& others) {
  CString typed = value;
  // Each round opens a fresh dialog showing the last typed text, so a refused entry can be
  // corrected. Cancel, or a GetEntry that fails, returns false and leaves value as it was.
  while (true) {
    CDlgSmtpListEntry dlg(this);
    dlg.SetEntry(kServerEntryMode, kDomainFormOnly, typed);
    dlg.SetHelpId(kServerEntryHelp);
    if (dlg.DoModal() != IDOK || !dlg.GetEntry(typed)) {
      return false;
    }
    const UINT refusal = CheckServer(typed, others);
    if (refusal == 0) {
      value = typed;
      return true;
    }
    AfxMessageBox(LoadResString(refusal), MB_ICONEXCLAMATION);
  }
}

// Sorting moves rows, so the row is found again by its text. The warning is refreshed because an
// empty server list changes it.
void CRBLDlg::SortAndSelect(const CString& value) {
  SortRowsNoCase(m_list);
  DeselectAllRows(m_list);
  SelectRowNoCase(m_list, value);
  ApplyEnableStates();
  ShowWarning();
}

void CRBLDlg::OnAdd() {
  CString value;
  if (!AskServer(value, m_servers)) {
    return;
  }
  m_servers.push_back(value.GetStdString());
  const int selected = m_list.GetNextItem(-1, LVNI_SELECTED);
  DeselectAllRows(m_list);
  // The new row goes after the selected row, or at the end. The position only lasts until
  // SortAndSelect sorts.
  m_list.InsertItem(selected >= 0 ? selected + 1 : m_list.GetItemCount(), value);
  m_bModified = true;
  SortAndSelect(value);
}

void CRBLDlg::OnEdit() {
  const int row = m_list.GetNextItem(-1, LVNI_SELECTED);
  // Edit needs exactly one selected row, so a double click while several rows are selected does
  // nothing.
  if (row < 0 || m_list.GetSelectedCount() != 1) {
    return;
  }
  const CString old = m_list.GetItemText(row, 0);
  // Checked against the other servers: an unchanged value is no duplicate of itself.
  DomainList others = m_servers;
  others.remove(old.GetStdString());
  CString value = old;
  if (!AskServer(value, others)) {
    return;
  }
  // replace keeps m_servers matching the list row renamed below.
  m_servers.replace(old.GetStdString(), value.GetStdString());
  m_list.SetItemText(row, 0, value);
  m_bModified = true;
  SortAndSelect(value);
}

void CRBLDlg::OnDelete() {
  if (AfxMessageBox(LoadResString(61469), MB_YESNO) != IDYES) {
    return;
  }
  // Each pass asks again for the first selected row, because deleting shifts the row indexes. The
  // loop ends when no row is selected.
  for (int row = m_list.GetNextItem(-1, LVNI_SELECTED); row >= 0; row = m_list.GetNextItem(-1, LVNI_SELECTED)) {
    m_servers.remove(m_list.GetItemText(row, 0).GetStdString());
    m_list.DeleteItem(row);
  }
  m_bModified = true;
  SortAndSelect(CString());
}

void CRBLDlg::OnExclude() {
  // The exclusions are edited on a copy; Cancel discards it.
  CRBLExclusionsDlg dlg(this);
  dlg.m_list = m_exclusions;
  if (dlg.DoModal() == IDOK) {
    m_exclusions = dlg.m_list;
    m_bModified = true;
  }
}

void CRBLDlg::OnDNSSwitch() {
  // Pulls both switches into their members before the enable states and warning are recomputed.
  UpdateData(TRUE);
  ApplyEnableStates();
  m_bModified = true;
  ShowWarning();
}

void CRBLDlg::OnAction() {
  // Only Log only is read; Deny is its other choice in the group.
  m_bLogOnly = IsDlgButtonChecked(kLogOnly) == BST_CHECKED ? TRUE : FALSE;
  m_bModified = true;
}

void CRBLDlg::OnReputationSwitch() {
  ApplyEnableStates();
  // Turning reputation on with no URL opens Configure at once.
  if (IsDlgButtonChecked(kReputation) == BST_CHECKED && m_strServerURL.IsEmpty()) OnConfigure();
  ShowWarning();
  m_bModified = true;
}

void CRBLDlg::OnConfigure() {
  CMRVEdit dlg(this);
  dlg.SetServerURL(m_strServerURL);
  dlg.SetDefaultServerURL(kDefaultServer);
  // Cancel keeps the URL. The warning is refreshed either way.
  if (dlg.DoModal() == IDOK) {
    m_strServerURL = dlg.GetServerURL();
    m_bModified = true;
  }
  ShowWarning();
}

void CRBLDlg::OnListChanged(NMHDR*, LRESULT* result) {
  *result = 0;
  ApplyEnableStates();
}

void CRBLDlg::OnListDblClick(NMHDR*, LRESULT* result) {
  *result = 0;
  OnEdit();
}

LRESULT CRBLDlg::OnApply(WPARAM, LPARAM) {
  // A failed data exchange returns 0 and writes nothing.
  if (!UpdateData(TRUE)) {
    return 0;
  }
  // Nothing reaches the configuration unless the page was modified.
  if (m_params != nullptr && m_bModified) {
    ReceiveServiceConfig& config = m_params->getConfig();
    config.setIsAmbrelReputationEnabled(m_bReputation == 1);
    config.setIsDNSBlackListingEnabled(m_bDNSBlackListing == 1);
    // The server list is written only while DNS is on, so switching DNS off keeps the stored list.
    if (m_bDNSBlackListing == 1) config.setRBLServerList(m_servers);
    config.setMRVURL(m_strServerURL.GetString());
    config.setRBLExclusionList(m_exclusions);
    config.setIsOnlyLogIfBlackListedEnabled(m_bLogOnly == 1);
    m_params->SetConfigChanged(1);
  }
  return 1;
}
