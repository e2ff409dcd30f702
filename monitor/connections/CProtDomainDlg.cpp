// The protected domains page.
#include "monitor/connections/CProtDomainDlg.h"

#include "Common/Gui/GuiResources.h"
#include "monitor/CReceiveServiceParams.h"
#include "monitor/CRulesServiceParams.h"
#include "monitor/connections/CEditProtDomainDlg.h"
#include "monitor/connections/ListRows.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/DataExchange.h"
#include "monitor/core/SettingsPageRegistry.h"

IMPLEMENT_DYNCREATE(CProtDomainDlg, CSettingsPage)

static SettingsPageRegistration<CProtDomainDlg> registration("CProtDomainDlg", &CProtDomainDlg::SetData);

BEGIN_MESSAGE_MAP(CProtDomainDlg, CSettingsPage)
  ON_BN_CLICKED(kAdd, OnAdd)
  ON_BN_CLICKED(kEdit, OnEdit)
  ON_BN_CLICKED(kDelete, OnDelete)
  ON_BN_CLICKED(kAdvanced, OnAdvanced)
  ON_NOTIFY(LVN_ITEMCHANGED, kList, OnListChanged)
  ON_NOTIFY(NM_DBLCLK, kList, OnListDblClick)
END_MESSAGE_MAP()

CProtDomainDlg::CProtDomainDlg(CWnd* parent) : CSettingsPage(IDD, parent), m_advanced(this) {
}

// Either pointer may be null. A receive service replaces the domain copy and feeds the advanced
// dialog; a rules service is kept only to be marked changed on apply.
void CProtDomainDlg::SetData(CReceiveServiceParams* receive, CRulesServiceParams* rules) {
  if (receive != nullptr) {
    m_params = receive;
    m_domains = receive->getConfig().getProtectedDomains();
    m_advanced.SetData(receive);
  }
  if (rules != nullptr) m_rules = rules;
}

std::vector<ProtectedDomain>& CProtDomainDlg::GetProtectedDomains() {
  // While the page window exists the rows hold the current data, so the vector is rebuilt from
  // them before it is returned.
  if (m_list.m_hWnd != nullptr) RebuildFromRows();
  return m_domains;
}

void CProtDomainDlg::RebuildFromRows() {
  m_domains.clear();
  for (int i = 0; i < m_list.GetItemCount(); ++i) {
    // Column 0 holds the domain and column 1 holds the administrator address.
    m_domains.emplace_back(m_list.GetItemText(i, 0).GetString(), m_list.GetItemText(i, 1).GetString());
  }
}

void CProtDomainDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, kList, m_list);
}

BOOL CProtDomainDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
  RECT client{};
  m_list.GetClientRect(&client);
  m_list.InsertColumn(0, L"Domain", LVCFMT_LEFT, 140);
  // The Admin column takes the client width left over after the 140-pixel Domain column.
  m_list.InsertColumn(1, L"Admin", LVCFMT_LEFT, client.right - client.left - 140);
  for (const ProtectedDomain& domain : m_domains) {
    const int row = m_list.InsertItem(m_list.GetItemCount(), domain.getDomain().c_str());
    m_list.SetItemText(row, 1, domain.getAdminEmail().c_str());
  }
  SortRowsNoCase(m_list);
  SelectFirstRow(m_list);
  UpdateButtons();
  return TRUE;
}

void CProtDomainDlg::UpdateButtons() {
  const UINT selected = m_list.GetSelectedCount();
  GetDlgItem(kAdd)->EnableWindow(TRUE);
  GetDlgItem(kEdit)->EnableWindow(selected > 0);
  // Delete is disabled while only one row remains, so this page never removes the last protected
  // domain.
  GetDlgItem(kDelete)->EnableWindow(selected > 0 && m_list.GetItemCount() > 1);
}

// The entry dialog is shown again for as long as its domain matches another row, ignoring case;
// skipRow is the edited row, or -1 when adding. The function returns true once a free domain is
// confirmed and false on cancel. The dialog's members keep the typed values between runs.
bool CProtDomainDlg::RunEntryDialog(CEditProtDomainDlg& dlg, int skipRow) {
  while (dlg.DoModal() == IDOK) {
    bool taken = false;
    for (int i = 0; i < m_list.GetItemCount(); ++i) {
      if (i != skipRow && m_list.GetItemText(i, 0).CompareNoCase(dlg.m_strDomain) == 0) taken = true;
    }
    if (!taken) return true;
    AfxMessageBox(LoadResString(1409), MB_ICONEXCLAMATION);
  }
  return false;
}

void CProtDomainDlg::OnAdd() {
  m_list.SetFocus();
  CEditProtDomainDlg dlg(this);
  if (RunEntryDialog(dlg, -1)) {
    const int selected = m_list.GetNextItem(-1, LVNI_SELECTED);
    // The new row goes after the selected row, or at the end when none is selected; the sort below
    // moves it into place.
    const int row = m_list.InsertItem(selected >= 0 ? selected + 1 : m_list.GetItemCount(), dlg.m_strDomain);
    m_list.SetItemText(row, 1, dlg.m_strAdminEmail);
    DeselectAllRows(m_list);
    m_list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    // m_bModified tells OnApply to write the domain list.
    m_bModified = true;
  }
  UpdateButtons();
  // Sorting and scrolling run even after a cancel; the row looked up is the one matching the
  // dialog's domain at that point.
  SortRowsNoCase(m_list);
  const int shown = FindRowNoCase(m_list, dlg.m_strDomain);
  if (shown >= 0) m_list.EnsureVisible(shown, FALSE);
}

void CProtDomainDlg::OnEdit() {
  const int row = m_list.GetNextItem(-1, LVNI_SELECTED);
  if (row < 0) {
    return;
  }
  m_list.SetFocus();
  CEditProtDomainDlg dlg(this);
  dlg.m_strDomain = m_list.GetItemText(row, 0);
  dlg.m_strAdminEmail = m_list.GetItemText(row, 1);
  if (RunEntryDialog(dlg, row)) {
    // The edited row is replaced by deleting it and inserting at the same index; the sort below
    // then moves it into order.
    m_list.DeleteItem(row);
    m_list.InsertItem(row, dlg.m_strDomain);
    m_list.SetItemText(row, 1, dlg.m_strAdminEmail);
    m_list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    m_bModified = true;
  }
  UpdateButtons();
  SortRowsNoCase(m_list);
  const int shown = FindRowNoCase(m_list, dlg.m_strDomain);
  if (shown >= 0) m_list.EnsureVisible(shown, FALSE);
}

void CProtDomainDlg::OnDelete() {
  m_list.SetFocus();
  if (AfxMessageBox(L"Delete the selected item?", MB_YESNO) != IDYES) {
    return;
  }
  const int row = m_list.GetNextItem(-1, LVNI_SELECTED);
  // The one-row minimum is checked here as well as in UpdateButtons.
  if (row >= 0 && m_list.GetItemCount() > 1) {
    m_list.DeleteItem(row);
    m_bModified = true;
  }
  UpdateButtons();
}

void CProtDomainDlg::OnAdvanced() {
  if (m_advanced.DoModal() == IDOK && m_advanced.m_bModified && m_params != nullptr) {
    // Kept until the page applies: Cancel of the settings dialog must not leave them written.
    m_bAdvancedModified = true;
  }
}

void CProtDomainDlg::OnListChanged(NMHDR*, LRESULT* result) {
  *result = 0;
  UpdateButtons();
}

void CProtDomainDlg::OnListDblClick(NMHDR*, LRESULT* result) {
  *result = 0;
  if (m_list.GetNextItem(-1, LVNI_SELECTED) >= 0) OnEdit();
}

LRESULT CProtDomainDlg::OnApply(WPARAM, LPARAM) {
  // A failed data exchange returns 0; any other path returns 1, including when no receive
  // parameters were set.
  if (!UpdateData(TRUE)) {
    return 0;
  }
  if (m_params == nullptr) {
    return 1;
  }
  if (m_list.m_hWnd != nullptr) RebuildFromRows();
  ReceiveServiceConfig& config = m_params->getConfig();
  // The domains and the advanced switches are written separately, each only when its own flag is
  // set, and each write marks the receive service changed.
  if (m_bModified) {
    config.setProtectedDomains(m_domains);
    m_params->SetConfigChanged(1);
    // Changed domains also mark the rules service changed, when one was given.
    if (m_rules != nullptr) m_rules->SetConfigChanged(1);
  }
  if (m_bAdvancedModified) {
    m_advanced.WriteSwitches(config);
    m_params->SetConfigChanged(1);
  }
  return 1;
}
