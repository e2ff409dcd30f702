// The blacklist exclusions dialog.
#include "monitor/connections/CBlackListExclusionDlg.h"

#include <algorithm>

#include "Common/Gui/ContextHelp.h"
#include "Common/Gui/GuiResources.h"
#include "monitor/connections/CRcvBlackExListDlg.h"
#include "monitor/connections/ListRows.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/DataExchange.h"

namespace {

const wchar_t* TypeText(BlackListExclusion::ExclusionType type) {
  // Any type other than SENDER or RECIPIENT is shown as "Both".
  return type == BlackListExclusion::SENDER ? L"Sender" : type == BlackListExclusion::RECIPIENT ? L"Recipient" : L"Both";
}
}  // namespace

BEGIN_MESSAGE_MAP(CBlackListExclusionDlg, CDialog)
  ON_BN_CLICKED(kAdd, OnAdd)
  ON_BN_CLICKED(kEdit, OnEdit)
  ON_BN_CLICKED(kDelete, OnDelete)
  ON_NOTIFY(LVN_ITEMCHANGED, kList, OnListChanged)
  ON_NOTIFY(NM_CLICK, kList, OnListChanged)
  ON_NOTIFY(NM_DBLCLK, kList, OnListDblClick)
  ON_WM_HELPINFO()
END_MESSAGE_MAP()

CBlackListExclusionDlg::CBlackListExclusionDlg(CWnd* parent) : CDialog(static_cast<UINT>(IDD), parent) {
  // The dialog template is loaded from the GUI resource module.
  SetTemplateModule(amGuiResources());
}

void CBlackListExclusionDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, kList, m_listCtrl);
}

BOOL CBlackListExclusionDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetWindowText(L"Exclusions from the Blacklist");
  m_listCtrl.SetExtendedStyle(m_listCtrl.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
  RECT client{};
  m_listCtrl.GetClientRect(&client);
  // Both columns get half the client width. Worked number: a 300-pixel-wide client gives two
  // 150-pixel columns.
  const int half = (client.right - client.left) / 2;
  m_listCtrl.InsertColumn(0, L"Excluded emails", LVCFMT_LEFT, half);
  m_listCtrl.InsertColumn(1, L"Type", LVCFMT_LEFT, half);
  // Rows come from `m_exclusions`, which the caller fills before DoModal.
  for (const BlackListExclusion& exclusion : m_exclusions) AppendRow(exclusion);
  UpdateButtons();
  SortRowsNoCase(m_listCtrl);
  SelectFirstRow(m_listCtrl);
  m_listCtrl.SetFocus();
  // FALSE is returned because focus was already given to the list.
  return FALSE;
}

void CBlackListExclusionDlg::FillRow(int row, const BlackListExclusion& exclusion) {
  m_listCtrl.SetItemText(row, 0, exclusion.getAddress().c_str());
  m_listCtrl.SetItemText(row, 1, TypeText(exclusion.getType()));
}

void CBlackListExclusionDlg::AppendRow(const BlackListExclusion& exclusion) {
  int row = m_listCtrl.InsertItem(m_listCtrl.GetItemCount(), exclusion.getAddress().c_str());
  FillRow(row, exclusion);
}

void CBlackListExclusionDlg::UpdateButtons() {
  // No Add button is passed, so only Edit and Delete follow the selection.
  UpdateListButtons(m_listCtrl, nullptr, GetDlgItem(kEdit), GetDlgItem(kDelete));
}

void CBlackListExclusionDlg::OnAdd() {
  BlackListExclusion exclusion;
  // The edit dialog fills the local `exclusion` and is also given the whole list.
  CRcvBlackExListDlg dlg(exclusion, m_exclusions, 702, this);
  if (dlg.DoModal() != IDOK) {
    return;
  }
  m_exclusions.push_back(exclusion);
  // Deselecting first leaves only the new row selected after sorting.
  DeselectAllRows(m_listCtrl);
  AppendRow(exclusion);
  UpdateButtons();
  SortRowsNoCase(m_listCtrl);
  SelectRowNoCase(m_listCtrl, exclusion.getAddress().c_str());
}

void CBlackListExclusionDlg::OnEdit() {
  std::vector<int> selected = SelectedRows(m_listCtrl);
  if (selected.empty()) {
    return;
  }
  const int row = selected.front();
  const std::wstring address = m_listCtrl.GetItemText(row, 0).GetStdString();
  // The entry is found by an exact, case-sensitive match of the row's address; the first match
  // wins.
  auto it = std::find_if(m_exclusions.begin(), m_exclusions.end(),
                         [&](const BlackListExclusion& e) { return e.getAddress() == address; });
  if (it == m_exclusions.end()) {
    return;
  }
  // A copy is edited, so Cancel leaves the stored entry untouched.
  BlackListExclusion edited = *it;
  CRcvBlackExListDlg dlg(edited, m_exclusions, 725, this);
  if (dlg.DoModal() != IDOK) {
    return;
  }
  *it = edited;
  // The row keeps its index until it is re-sorted and reselected by its new address.
  FillRow(row, edited);
  SortRowsNoCase(m_listCtrl);
  SelectRowNoCase(m_listCtrl, edited.getAddress().c_str());
}

void CBlackListExclusionDlg::OnDelete() {
  if (AfxMessageBox(LoadResString(61469), MB_YESNO) != IDYES) {
    return;
  }
  // Selection is re-read after each deletion because indices shift.
  for (std::vector<int> selected = SelectedRows(m_listCtrl); !selected.empty(); selected = SelectedRows(m_listCtrl)) {
    const std::wstring address = m_listCtrl.GetItemText(selected.front(), 0).GetStdString();
    auto it = std::find_if(m_exclusions.begin(), m_exclusions.end(),
                           [&](const BlackListExclusion& e) { return e.getAddress() == address; });
    if (it != m_exclusions.end()) m_exclusions.erase(it);
    // The row is deleted even when no entry matches, so the loop always ends.
    m_listCtrl.DeleteItem(selected.front());
  }
  UpdateButtons();
}

void CBlackListExclusionDlg::OnListChanged(NMHDR*, LRESULT* result) {
  UpdateButtons();
  *result = 0;
}

void CBlackListExclusionDlg::OnListDblClick(NMHDR*, LRESULT* result) {
  OnEdit();
  *result = 0;
}

BOOL CBlackListExclusionDlg::OnHelpInfo(HELPINFO*) {
  ShowHelpTopic(328);
  return TRUE;
}
