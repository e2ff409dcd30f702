// The exclusion list dialog and its four kinds.
#include "monitor/connections/CExclusionsDlg.h"

#include "Common/Gui/ContextHelp.h"
#include "Common/Gui/GuiResources.h"
#include "monitor/connections/CDlgSmtpListEntry.h"
#include "monitor/connections/ListRows.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/DataExchange.h"

namespace {

// The entry dialog of one kind, prefilled with the value; on OK the typed value (when not empty).
INT_PTR RunEntry(CWnd* parent, UINT helpId, const DomainList& others, int mode, int forms, CString& value) {
  CDlgSmtpListEntry dlg(parent);
  dlg.SetHelpId(helpId);
  dlg.SetEntry(others, mode, forms, value);
  INT_PTR result = dlg.DoModal();
  CString entry;
  // `value` changes only on IDOK and when GetEntry yields an entry; otherwise it keeps the
  // prefilled text. The dialog's result is returned either way.
  if (result == IDOK && dlg.GetEntry(entry)) {
    value = entry;
  }
  return result;
}
}  // namespace

BEGIN_MESSAGE_MAP(CExclusionsDlg, CDialog)
  ON_BN_CLICKED(kAdd, OnAdd)
  ON_BN_CLICKED(kEdit, OnEdit)
  ON_BN_CLICKED(kDelete, OnDelete)
  ON_NOTIFY(LVN_ITEMCHANGED, kList, OnListClick)
  ON_NOTIFY(NM_CLICK, kList, OnListClick)
  ON_NOTIFY(NM_DBLCLK, kList, OnListDblClick)
  ON_WM_HELPINFO()
END_MESSAGE_MAP()

CExclusionsDlg::CExclusionsDlg(UINT helpId, CWnd* parent) : CDialog(static_cast<UINT>(IDD), parent), m_helpId(helpId) {
  SetTemplateModule(amGuiResources());
}

void CExclusionsDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, kList, m_listCtrl);
}

BOOL CExclusionsDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // Full-row selection lets a click anywhere on a row select it.
  m_listCtrl.SetExtendedStyle(m_listCtrl.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
  InsertColumns();
  RECT client{};
  m_listCtrl.GetClientRect(&client);
  // The single column is as wide as the list's client area.
  m_listCtrl.SetColumnWidth(0, client.right - client.left);
  SetCaption();
  // Rows come from m_list, which the caller fills before DoModal.
  for (const std::wstring& value : m_list) {
    m_listCtrl.InsertItem(m_listCtrl.GetItemCount(), value.c_str());
  }
  UpdateButtons();
  // Rows are sorted ignoring case and the first row is selected, so Edit and Delete apply to a row
  // as soon as the dialog opens.
  SortRowsNoCase(m_listCtrl);
  SelectFirstRow(m_listCtrl);
  m_listCtrl.SetFocus();
  // The dialog returns FALSE because the focus was already given to the list.
  return FALSE;
}

void CExclusionsDlg::UpdateButtons() {
  // A null Add button is passed, so only Edit and Delete follow the selection; Add stays enabled.
  UpdateListButtons(m_listCtrl, nullptr, GetDlgItem(kEdit), GetDlgItem(kDelete));
}

// After sorting, the row matching `value` ignoring case is selected again, so an added or edited
// row stays selected after it moves.
void CExclusionsDlg::SortAndSelect(const CString& value) {
  SortRowsNoCase(m_listCtrl);
  SelectRowNoCase(m_listCtrl, value);
}

void CExclusionsDlg::OnAdd() {
  m_listCtrl.SetFocus();
  CString value;
  // A new entry is checked against the whole list, both in the entry dialog and by isValuePresent
  // below; a duplicate shows message 1409 and nothing is added.
  if (EditEntry(value, m_list) != IDOK) {
    return;
  }
  if (m_list.isValuePresent(value.GetStdString())) {
    AfxMessageBox(LoadResString(1409), MB_ICONEXCLAMATION);
    return;
  }
  m_list.push_back(value.GetStdString());
  std::vector<int> selected = SelectedRows(m_listCtrl);
  DeselectAllRows(m_listCtrl);
  // The new row goes after the first selected row, or at the end when none is selected;
  // SortAndSelect then moves it into sorted order.
  int at = selected.empty() ? m_listCtrl.GetItemCount() : selected.front() + 1;
  m_listCtrl.InsertItem(at, value);
  UpdateButtons();
  SortAndSelect(value);
}

void CExclusionsDlg::OnEdit() {
  m_listCtrl.SetFocus();
  std::vector<int> selected = SelectedRows(m_listCtrl);
  if (selected.empty()) {
    return;
  }
  const int row = selected.front();
  const CString old = m_listCtrl.GetItemText(row, 0);
  CString value = old;
  // `others` is a copy without the edited value, so neither the entry dialog nor the duplicate
  // check flags the entry's own value.
  DomainList others = m_list;
  others.remove(old.GetStdString());
  if (EditEntry(value, others) != IDOK) {
    return;
  }
  // An unchanged value skips the row and list updates but is still sorted and reselected.
  if (value != old) {
    if (others.isValuePresent(value.GetStdString())) {
      AfxMessageBox(LoadResString(1409), MB_ICONEXCLAMATION);
      return;
    }
    m_listCtrl.SetItemText(row, 0, value);
    m_list.replace(old.GetStdString(), value.GetStdString());
  }
  SortAndSelect(value);
}

void CExclusionsDlg::OnDelete() {
  m_listCtrl.SetFocus();
  if (AfxMessageBox(LoadResString(61469), MB_YESNO) != IDYES) {
    return;
  }
  // The count is taken once. Each pass deletes the first selected row and reads the selection
  // again, because deleting shifts the indexes. For example, with rows 2 and 5 selected, row 2
  // goes first and the old row 5 is then row 4.
  size_t count = SelectedRows(m_listCtrl).size();
  for (size_t i = 0; i < count; ++i) {
    std::vector<int> selected = SelectedRows(m_listCtrl);
    if (selected.empty()) break;
    m_list.remove(m_listCtrl.GetItemText(selected.front(), 0).GetStdString());
    m_listCtrl.DeleteItem(selected.front());
  }
  UpdateButtons();
}

// Both item changes and clicks refresh the Edit and Delete buttons.
void CExclusionsDlg::OnListClick(NMHDR*, LRESULT* result) {
  UpdateButtons();
  *result = 0;
}

void CExclusionsDlg::OnListDblClick(NMHDR*, LRESULT* result) {
  // A double click opens Edit only when a row is selected.
  if (m_listCtrl.GetSelectedCount() > 0) {
    OnEdit();
  }
  *result = 0;
}

BOOL CExclusionsDlg::OnHelpInfo(HELPINFO*) {
  // The help topic is the one the subclass passed to the constructor.
  ShowHelpTopic(static_cast<int>(m_helpId));
  return TRUE;
}

// This kind shows string 13044 as the column header and string 61485 as the caption, and its entry
// dialog accepts IP addresses only.
void CDNSExclusionsDlg::InsertColumns() { m_listCtrl.InsertColumn(0, LoadResString(13044)); }
void CDNSExclusionsDlg::SetCaption() { SetWindowText(LoadResString(61485)); }
INT_PTR CDNSExclusionsDlg::EditEntry(CString& value, const DomainList& others) {
  return RunEntry(this, m_helpId, others, CDlgSmtpListEntry::MODE_IP_ADDRESS, CDlgSmtpListEntry::FORM_IP, value);
}

void CRBLExclusionsDlg::InsertColumns() { m_listCtrl.InsertColumn(0, LoadResString(13044)); }
// This kind accepts both the IP form and the domain form in its entry dialog.
void CRBLExclusionsDlg::SetCaption() { SetWindowText(LoadResString(7)); }
INT_PTR CRBLExclusionsDlg::EditEntry(CString& value, const DomainList& others) {
  return RunEntry(this, m_helpId, others, CDlgSmtpListEntry::MODE_SKIP_SERVER,
                  CDlgSmtpListEntry::FORM_IP | CDlgSmtpListEntry::FORM_DOMAIN, value);
}

void CDHAExclusionsDlg::InsertColumns() { m_listCtrl.InsertColumn(0, LoadResString(13053)); }
void CDHAExclusionsDlg::SetCaption() { SetWindowText(LoadResString(61509)); }
// This kind uses the domain-or-e-mail mode with the domain form, under column header 13053.
INT_PTR CDHAExclusionsDlg::EditEntry(CString& value, const DomainList& others) {
  return RunEntry(this, m_helpId, others, CDlgSmtpListEntry::MODE_DOMAIN_OR_EMAIL, CDlgSmtpListEntry::FORM_DOMAIN,
                  value);
}

// This kind keeps the template's caption, since its SetCaption does nothing, and accepts IP
// addresses only.
void CDOSExclusionsDlg::InsertColumns() { m_listCtrl.InsertColumn(0, LoadResString(13044)); }
INT_PTR CDOSExclusionsDlg::EditEntry(CString& value, const DomainList& others) {
  return RunEntry(this, m_helpId, others, CDlgSmtpListEntry::MODE_SKIP_SERVER, CDlgSmtpListEntry::FORM_IP, value);
}
