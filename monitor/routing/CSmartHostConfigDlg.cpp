// The smart host routing page and the smart host dialog.
#include "monitor/routing/CSmartHostConfigDlg.h"

#include <algorithm>
#include <cwchar>
#include <memory>

#include "Common/Gui/ContextHelp.h"
#include "Common/Gui/GuiResources.h"
#include "family/qelplatform/Tracer.h"
#include "monitor/CSendServiceParams.h"
#include "monitor/connections/ListRows.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/CToolTipCtrl.h"
#include "monitor/core/SettingsPageRegistry.h"

namespace {

constexpr int kHelpTopic = 356;
// Allowed characters after folding to upper case. Lower-case letters are accepted because they are
// folded first.
constexpr const wchar_t* kNameCharacters = L"ABCDEFGHIJKLMNOPQRSTUVWXYZ 1234567890_-:[]{},.";

// Letters are folded to upper case in ASCII only: a full Unicode fold would let "ſ" pass as "S" and "ı" as "I".
bool IsValidName(const CString& name) {
  if (name.IsEmpty()) return false;
  for (int i = 0; i < name.GetLength(); ++i) {
    wchar_t c = name[i];
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    // The zero test is needed because wcschr finds a zero character at the string's terminator and
    // would report it as allowed. Example: "hub-1" folds to "HUB-1" and passes; "hub/1" fails at
    // "/".
    if (c == L'\0' || std::wcschr(kNameCharacters, c) == nullptr) return false;
  }
  return true;
}

}  // namespace

BEGIN_MESSAGE_MAP(CSmartHostDlg, CDialog)
  ON_WM_HELPINFO()
END_MESSAGE_MAP()

CSmartHostDlg::CSmartHostDlg(DataManager* dataManager, CWnd* parent)
    : CDialog(static_cast<UINT>(IDD), parent), m_dataManager(dataManager) {
  SetTemplateModule(amGuiResources());
  // A new smart host starts with no relay hosts and an empty name.
  m_panel.SetRoutes(dataManager, {}, L"");
}

CSmartHostDlg::CSmartHostDlg(DataManager* dataManager, const CString& name, const std::vector<MailRoute>& routes,
                             BOOL nameLocked, CWnd* parent)
    : CDialog(static_cast<UINT>(IDD), parent), m_bEditMode(TRUE), m_bNameLocked(nameLocked), m_strName(name),
      m_dataManager(dataManager) {
  SetTemplateModule(amGuiResources());
  if (name.IsEmpty()) {
    // An empty name is only logged; the dialog still opens.
    Tracer::TraceError(L"ASSERT(%s) false at %s:%d", L"szSmartHostName.GetLength() > 0", L"SmartHostDlg", 50);
  }
  m_panel.SetRoutes(dataManager, routes, name);
}

// Replaces the panel's routes; the name field stays as it is.
void CSmartHostDlg::TakeRoutes(const std::vector<MailRoute>& routes) { m_panel.SetRoutes(m_dataManager, routes, L""); }

BOOL CSmartHostDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_panel.Place(this, kFrame);
  // A new smart host's field is filled only when a name was given.
  if (m_bEditMode || !m_strName.IsEmpty()) SetDlgItemText(kName, m_strName);
  if (m_bNameLocked) {
    // Read-only rather than disabled, so the name can still be selected and copied.
    GetDlgItem(kName)->SendMessage(EM_SETREADONLY, TRUE);
  }
  return TRUE;
}

void CSmartHostDlg::OnOK() {
  CString name;
  GetDlgItemText(kName, name);
  // Leading and trailing spaces are trimmed before the check, and the name is stored trimmed.
  name.Trim();
  if (!IsValidName(name)) {
    AfxMessageBox(LoadResString(61567), MB_ICONEXCLAMATION);
    // An empty name shows the message without moving the focus.
    if (!name.IsEmpty()) GetDlgItem(kName)->SetFocus();
    return;
  }
  m_panel.GetRoutes();
  // A smart host needs at least one relay host (61568).
  if (m_panel.m_routes.empty()) {
    AfxMessageBox(LoadResString(61568), MB_ICONEXCLAMATION);
    return;
  }
  // Each relay host route gets the smart host's name as its domain. Example: name "HUB" gives
  // every route the domain "HUB".
  for (MailRoute& route : m_panel.m_routes) route.setDomain(name.GetString());
  m_strName = name;
  CDialog::OnOK();
}

BOOL CSmartHostDlg::OnHelpInfo(HELPINFO*) {
  ShowHelpTopic(kHelpTopic);
  return TRUE;
}

IMPLEMENT_DYNCREATE(CSmartHostConfigDlg, CSettingsPage)

static SettingsPageRegistration<CSmartHostConfigDlg> registration("CSmartHostConfigDlg", &CSmartHostConfigDlg::SetData);

BEGIN_MESSAGE_MAP(CSmartHostConfigDlg, CSettingsPage)
  ON_BN_CLICKED(kAdd, OnAdd)
  ON_BN_CLICKED(kEdit, OnEdit)
  ON_BN_CLICKED(kDelete, OnDelete)
  ON_NOTIFY(LVN_ITEMCHANGED, kList, OnItemChanged)
  ON_NOTIFY(NM_DBLCLK, kList, OnDblClk)
  ON_NOTIFY_EX(TTN_NEEDTEXT, 0, OnToolTipText)
END_MESSAGE_MAP()

CSmartHostConfigDlg::CSmartHostConfigDlg(CWnd* parent) : CSettingsPage(IDD, parent) {}

void CSmartHostConfigDlg::SetData(DataManager* dataManager, CRulesServiceParams* rules, CSendServiceParams* send,
                                  BOOL flag) {
  m_dataManager = dataManager;
  m_flag = flag;
  // A null pointer leaves the earlier one in place. Smart hosts are copied from the configuration
  // only when send parameters are given.
  if (rules != nullptr) m_rules = rules;
  if (send != nullptr) {
    m_send = send;
    m_smartHosts = send->getConfig().getSmartHostRoutes();
  }
}

BOOL CSmartHostConfigDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  EnableToolTips(TRUE);
  m_list.SubclassDlgItem(kList, this);
  m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
  CRect client;
  m_list.GetClientRect(&client);
  // 100 pixels fit the heading in the system's dialog font; a wider font widens the column to the heading and
  // the header's margins rather than clip it.
  CString heading = LoadResString(61565);
  CClientDC dc(&m_list);
  // Example: a heading 120 pixels wide gives a 132-pixel column, while an 80-pixel heading keeps
  // the 100-pixel minimum.
  m_list.InsertColumn(0, heading, LVCFMT_LEFT, std::max(100, static_cast<int>(dc.GetTextExtent(heading).cx) + 12));
  // The hosts column takes the client width less 180 pixels.
  m_list.InsertColumn(1, LoadResString(61566), LVCFMT_LEFT, client.Width() - 180);
  // One row per smart host, then sorted by name without regard to case.
  for (const auto& [name, routes] : m_smartHosts) ShowRow(m_list.InsertItem(m_list.GetItemCount(), L""), name.c_str());
  SortRowsNoCase(m_list);
  m_bModified = false;
  UpdateButtons();
  return TRUE;
}

void CSmartHostConfigDlg::ShowRow(int row, const CString& name) {
  CString hosts;
  auto found = m_smartHosts.find(name.GetString());
  if (found != m_smartHosts.end()) {
    // Relay host names are joined by ";", as in "mx1;mx2". A name not in the map leaves the hosts
    // column empty.
    for (const MailRoute& route : found->second) hosts += (hosts.IsEmpty() ? L"" : L";") + CString(route.getHostName().c_str());
  }
  m_list.SetItemText(row, 0, name);
  m_list.SetItemText(row, 1, hosts);
}

void CSmartHostConfigDlg::UpdateButtons() {
  UpdateListButtons(m_list, GetDlgItem(kAdd), GetDlgItem(kEdit), GetDlgItem(kDelete));
}

void CSmartHostConfigDlg::OnAdd() {
  auto dialog = std::make_unique<CSmartHostDlg>(m_dataManager, this);
  for (;;) {
    if (dialog->DoModal() != IDOK) {
      UpdateButtons();
      return;
    }
    // The dialog is accepted only when no smart host already has that name; otherwise 1409 is
    // shown and another dialog opens.
    if (m_smartHosts.count(dialog->GetName().GetString()) == 0) break;
    AfxMessageBox(LoadResString(1409), MB_ICONEXCLAMATION);
    // Again with the relay hosts entered and an empty name.
    auto retry = std::make_unique<CSmartHostDlg>(m_dataManager, this);
    retry->TakeRoutes(dialog->GetRoutes());
    dialog = std::move(retry);
  }
  const CString name = dialog->GetName();
  m_smartHosts[name.GetString()] = dialog->GetRoutes();
  // The new row goes at the first selected row, or at the end when none is selected. Sorting then
  // moves it to its place.
  const int selected = m_list.GetNextItem(-1, LVNI_SELECTED);
  DeselectAllRows(m_list);
  ShowRow(m_list.InsertItem(selected < 0 ? m_list.GetItemCount() : selected, L""), name);
  SortRowsNoCase(m_list);
  SelectRowNoCase(m_list, name);
  m_bModified = true;
  UpdateButtons();
}

void CSmartHostConfigDlg::OnEdit() {
  const int row = m_list.GetNextItem(-1, LVNI_SELECTED);
  // Editing needs exactly one selected row.
  if (row < 0 || m_list.GetSelectedCount() != 1) {
    return;
  }
  const CString oldName = m_list.GetItemText(row, 0);
  // A smart host used by a rule opens with its name read-only.
  const BOOL locked = m_send != nullptr && m_send->IsSmartHostUsedByRule(oldName);
  std::vector<MailRoute> routes = m_smartHosts[oldName.GetString()];
  CString name = oldName;
  for (;;) {
    CSmartHostDlg dialog(m_dataManager, name, routes, locked, this);
    if (dialog.DoModal() != IDOK) {
      UpdateButtons();
      return;
    }
    name = dialog.GetName();
    routes = dialog.GetRoutes();
    // Keeping the old name, or taking a name not yet used, ends the loop; the old entry is erased
    // only in the second case. A name taken by another smart host shows 1409 and reopens the
    // dialog with what was entered.
    if (name == oldName) break;
    if (m_smartHosts.count(name.GetString()) == 0) {
      m_smartHosts.erase(oldName.GetString());
      break;
    }
    AfxMessageBox(LoadResString(1409), MB_ICONEXCLAMATION);
  }
  // The routes are stored under the final name, the row is rewritten in place, then resorted and
  // selected again.
  m_smartHosts[name.GetString()] = routes;
  ShowRow(row, name);
  SortRowsNoCase(m_list);
  SelectRowNoCase(m_list, name);
  m_bModified = true;
  UpdateButtons();
}

void CSmartHostConfigDlg::OnDelete() {
  if (AfxMessageBox(LoadResString(61469), MB_YESNO | MB_ICONQUESTION) != IDYES) {
    return;
  }
  // The row index does not advance after a deletion, because the following rows move up into it.
  for (int row = 0; row < m_list.GetItemCount();) {
    if ((m_list.GetItemState(row, LVIS_SELECTED) & LVIS_SELECTED) == 0) {
      ++row;
      continue;
    }
    const CString name = m_list.GetItemText(row, 0);
    // The first selected smart host that a rule uses is named in 61569 and stops the deletion. It
    // and any selected rows after it stay.
    if (m_send != nullptr && m_send->IsSmartHostUsedByRule(name)) {
      CString text;
      text.Format(LoadResString(61569), name.GetString());
      AfxMessageBox(text, MB_ICONSTOP);
      break;
    }
    m_smartHosts.erase(name.GetString());
    m_list.DeleteItem(row);
    m_bModified = true;
  }
  UpdateButtons();
}

void CSmartHostConfigDlg::OnItemChanged(NMHDR*, LRESULT* result) {
  UpdateButtons();
  *result = 0;
}

void CSmartHostConfigDlg::OnDblClk(NMHDR*, LRESULT* result) {
  // A double-click edits the selected row, if exactly one is selected.
  OnEdit();
  *result = 0;
}

LRESULT CSmartHostConfigDlg::OnApply(WPARAM, LPARAM) {
  if (!UpdateData(TRUE)) {
    return 0;
  }
  // The smart host map is written only when the page has send parameters and something was added,
  // edited or deleted.
  if (m_send != nullptr && m_bModified) {
    m_send->getConfig().setSmartHostRoutes(m_smartHosts);
    m_send->SetConfigChanged(1);
  }
  return 1;
}
