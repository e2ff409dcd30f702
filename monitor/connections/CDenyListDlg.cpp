// The blacklist page.
#include "monitor/connections/CDenyListDlg.h"

#include "Common/Gui/GuiResources.h"
#include "Common/Gui/YesToAllDlg.h"
#include "monitor/CReceiveServiceParams.h"
#include "monitor/connections/CBlackListExclusionDlg.h"
#include "monitor/connections/CEditAllowDenyEntryDlg.h"
#include "monitor/connections/ImportLines.h"
#include "monitor/connections/ListImportFile.h"
#include "monitor/connections/ListRows.h"
#include "platform/ui/AfxWin.h"
#include "platform/ui/DataExchange.h"
#include "monitor/core/SettingsPageRegistry.h"

namespace {
constexpr UINT kImages = 131;  // the settings tree's image strip
// The image index within the strip is used for every row.
constexpr int kRowImage = 4;
}

IMPLEMENT_DYNCREATE(CDenyListDlg, CSettingsPage)

static SettingsPageRegistration<CDenyListDlg> registration("CDenyListDlg", &CDenyListDlg::SetData);

BEGIN_MESSAGE_MAP(CDenyListDlg, CSettingsPage)
  ON_BN_CLICKED(kAdd, OnAdd)
  ON_BN_CLICKED(kEdit, OnEdit)
  ON_BN_CLICKED(kDelete, OnDelete)
  ON_BN_CLICKED(kExclude, OnExclude)
  ON_BN_CLICKED(kImport, OnImport)
  ON_NOTIFY(LVN_ITEMCHANGED, kList, OnListChanged)
  ON_NOTIFY(NM_DBLCLK, kList, OnListDblClick)
END_MESSAGE_MAP()

CDenyListDlg::CDenyListDlg(CWnd* parent) : CSettingsPage(IDD, parent) {}

void CDenyListDlg::SetData(CReceiveServiceParams* params) {
  if (params == nullptr) {
    return;
  }
  m_params = params;
  // The blacklisted domains and the exclusions are loaded together into the page's copy.
  m_entries.Load(params->getConfig().getBlackListedDomains(), params->getConfig().getBlackListExclusions());
}

void CDenyListDlg::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, kList, m_list);
}

BOOL CDenyListDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
  RECT client{};
  m_list.GetClientRect(&client);
  m_list.InsertColumn(0, L"Address", LVCFMT_LEFT, 140);
  // The first column is fixed at 140 pixels and the comment column takes the rest. Worked number:
  // a 400-pixel-wide client leaves 260 pixels for comments.
  m_list.InsertColumn(1, L"Comment", LVCFMT_LEFT, client.right - client.left - 140);
  CBitmap strip;  // from the library's own bundle, whoever loads the page
  if (strip.Attach(LoadBitmapW(amGuiResources(), MAKEINTRESOURCEW(kImages))) &&
      m_images.Create(16, 16, ILC_COLOR24 | ILC_MASK, 0, 10)) {
    m_images.Add(&strip, RGB(255, 0, 255));
    m_list.SetImageList(&m_images, LVSIL_SMALL);
  }
  FillRows();
  UpdateButtons();
  SelectFirstRow(m_list);
  m_list.SetFocus();
  // FALSE is returned because focus was set on the list.
  return FALSE;
}

void CDenyListDlg::FillRows() {
  m_list.SetRedraw(FALSE);
  m_list.DeleteAllItems();
  for (const auto& [key, entry] : m_entries.DomainMap()) {
    int row = m_list.InsertItem(m_list.GetItemCount(), key.c_str(), kRowImage);
    m_list.SetItemText(row, 1, entry.getComment().c_str());
  }
  // Sorting happens before redraw resumes, so the unsorted order is never painted.
  SortRowsNoCase(m_list);
  m_list.SetRedraw(TRUE);
}

void CDenyListDlg::UpdateButtons() { UpdateListButtons(m_list, GetDlgItem(kAdd), GetDlgItem(kEdit), GetDlgItem(kDelete)); }

void CDenyListDlg::Addresses(CStringList& addresses) const {
  // Every current address is passed to the edit dialog as `m_existing`.
  for (const auto& [key, entry] : m_entries.DomainMap()) addresses.AddTail(key.c_str());
}

void CDenyListDlg::OnAdd() {
  CEditAllowDenyEntryDlg dlg(this);
  Addresses(dlg.m_existing);
  CString added;
  // The address is lowercased before it is stored. When `m_entries.Add` refuses it, message 1409
  // is shown and the dialog reopens with the user's input. Cancel ends the loop with `added`
  // empty, so the selection is not changed.
  while (dlg.DoModal() == IDOK) {
    CString address = dlg.m_strAddress;
    address.MakeLower();
    if (m_entries.Add(address, dlg.m_strComment)) {
      DeselectAllRows(m_list);
      int at = m_list.GetItemCount();
      std::vector<int> selected = SelectedRows(m_list);
      if (!selected.empty()) at = selected.front() + 1;
      int row = m_list.InsertItem(at, address, kRowImage);
      m_list.SetItemText(row, 1, dlg.m_strComment);
      m_bModified = true;
      added = address;
      break;
    }
    AfxMessageBox(LoadResString(1409), MB_ICONEXCLAMATION);
  }
  UpdateButtons();
  SortRowsNoCase(m_list);
  if (!added.IsEmpty()) SelectRowNoCase(m_list, added);
}

void CDenyListDlg::OnEdit() {
  std::vector<int> selected = SelectedRows(m_list);
  if (selected.empty()) {
    return;
  }
  const int row = selected.front();
  const CString old = m_list.GetItemText(row, 0);
  CEditAllowDenyEntryDlg dlg(this);
  dlg.m_strAddress = old;
  dlg.m_strComment = m_list.GetItemText(row, 1);
  // The dialog is told the original address as well as the whole list.
  dlg.m_strPrevious = old;
  Addresses(dlg.m_existing);
  while (true) {
    if (dlg.DoModal() != IDOK) {
      return;
    }
    // `Edit` receives the address as typed, while the row shows it lowercased. A refusal shows
    // message 1409 and reopens the dialog; Cancel returns with nothing changed.
    if (m_entries.Edit(old, dlg.m_strAddress, dlg.m_strComment)) {
      break;
    }
    AfxMessageBox(LoadResString(1409), MB_ICONEXCLAMATION);
  }
  CString address = dlg.m_strAddress;
  address.MakeLower();
  DeselectAllRows(m_list);
  m_list.SetItemText(row, 0, address);
  m_list.SetItemText(row, 1, dlg.m_strComment);
  m_bModified = true;
  UpdateButtons();
  SortRowsNoCase(m_list);
  SelectRowNoCase(m_list, address);
}

void CDenyListDlg::OnDelete() {
  if (AfxMessageBox(LoadResString(61469), MB_YESNO) != IDYES) {
    return;
  }
  // The selection count at the start bounds the loop. A row that `Remove` refuses stays selected
  // and would otherwise be found again forever.
  size_t count = SelectedRows(m_list).size();
  for (size_t i = 0; i < count; ++i) {
    std::vector<int> selected = SelectedRows(m_list);
    if (selected.empty()) break;
    if (m_entries.Remove(m_list.GetItemText(selected.front(), 0))) {
      m_list.DeleteItem(selected.front());
      m_bModified = true;
    }
  }
  UpdateButtons();
}

void CDenyListDlg::OnExclude() {
  CBlackListExclusionDlg dlg(this);
  // The exclusions are edited on a copy and assigned back through the reference only on OK.
  dlg.m_exclusions = m_entries.Exclusions();
  if (dlg.DoModal() == IDOK) {
    m_entries.Exclusions() = dlg.m_exclusions;
    m_bModified = true;
  }
}

void CDenyListDlg::OnImport() {
  CString path, text;
  if (!ChooseImportFile(this, path) || !ReadChosenImportFile(path, text)) {
    return;
  }
  ImportDuplicateAnswer answer([this](const CString& question) { return YesToAllMessageBox(question, this); });
  CString message;
  // Blacklist lines are split with `SplitEndedLines`, unlike the user import.
  if (m_entries.Import(SplitEndedLines(text), answer)) {
    FillRows();
    UpdateButtons();
    SelectFirstRow(m_list);
    m_bModified = true;
    // Both messages take the file path.
    message.Format(LoadResString(61503), path.GetString());
    AfxMessageBox(message, MB_ICONINFORMATION);
  } else {
    message.Format(LoadResString(61499), path.GetString());
    AfxMessageBox(message, MB_ICONEXCLAMATION);
  }
}

void CDenyListDlg::OnListChanged(NMHDR*, LRESULT* result) {
  UpdateButtons();
  *result = 0;
}

void CDenyListDlg::OnListDblClick(NMHDR*, LRESULT* result) {
  OnEdit();
  *result = 0;
}

LRESULT CDenyListDlg::OnApply(WPARAM, LPARAM) {
  if (!UpdateData(TRUE)) {
    return 0;
  }
  // Domains and exclusions are written together, and only after a change.
  if (m_params != nullptr && m_bModified) {
    m_params->getConfig().setBlackListedDomains(m_entries.Domains());
    m_params->getConfig().setBlackListExclusions(m_entries.Exclusions());
    m_params->SetConfigChanged(1);
  }
  return 1;
}
