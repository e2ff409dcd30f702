// The TLS domain list.
#include "monitor/core/TLSDomainsList.h"

#include <algorithm>

#include "Common/Gui/GuiResources.h"
#include "monitor/core/CertificateCheck.h"
#include "monitor/core/TLSDomainDlg.h"
#include "platform/ui/AfxWin.h"

namespace {

// Clears both the selected and the focused state of every row, so only one row ends up
// highlighted.
void ClearSelection(CListCtrl& list) {
  for (int i = 0; i < list.GetItemCount(); ++i) list.SetItemState(i, 0, LVIS_SELECTED | LVIS_FOCUSED);
}

// FALSE asks for the row to be scrolled fully into view, not just partly visible.
void SelectAndShow(CListCtrl& list, int row) {
  list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  list.EnsureVisible(row, FALSE);
}

}  // namespace

// Before the control has a window, only the copy is kept, and PreSubclassWindow fills the rows
// later.
void TLSDomainsList::SetDomains(const std::vector<TLSDomain>& domains, const DataManager* dataManager) {
  m_domains = domains;
  m_dataManager = dataManager;
  if (m_hWnd != nullptr) Refill();
}

void TLSDomainsList::PreSubclassWindow() {
  CListCtrl::PreSubclassWindow();
  SetExtendedStyle(GetExtendedStyle() | LVS_EX_FULLROWSELECT);
  InsertColumns();
  Refill();
}

void TLSDomainsList::InsertColumns() {
  RECT client{};
  GetClientRect(&client);
  // Column widths are fractions of the client width that add up to 0.95. For a 400-pixel list, the
  // columns get 140 and 240 pixels.
  const double width = client.right - client.left;
  InsertColumn(0, LoadResString(61603), LVCFMT_LEFT, static_cast<int>(width * 0.35));
  InsertColumn(1, LoadResString(61605), LVCFMT_LEFT, static_cast<int>(width * 0.6));
}

void TLSDomainsList::FillRow(int row, const TLSDomain& entry) {
  SetItemText(row, 0, entry.getDomain().c_str());
  SetItemText(row, 1, entry.getComment().c_str());
}

// The entry is overwritten only on IDOK. The derived list overrides this to open the policy dialog
// instead.
INT_PTR TLSDomainsList::EditEntry(TLSDomain& entry) {
  TLSDomainDlg dlg(entry, nullptr);
  const INT_PTR result = dlg.DoModal();
  if (result == IDOK) entry = dlg.GetEntry();
  return result;
}

// Each InsertRow selects its own row, so the selection ends on the last row. The final step moves
// it back to row 0.
void TLSDomainsList::Refill() {
  DeleteAllItems();
  for (const TLSDomain& entry : m_domains) InsertRow(entry);
  if (GetItemCount() > 0) {
    ClearSelection(*this);
    SelectAndShow(*this, 0);
  }
}

void TLSDomainsList::InsertRow(const TLSDomain& entry) {
  // Appending at GetItemCount keeps the rows in the same order as m_domains.
  const int row = InsertItem(GetItemCount(), L"");
  FillRow(row, entry);
  ClearSelection(*this);
  SelectAndShow(*this, row);
}

// Edits a copy. After a duplicate is refused, the dialog reopens with the rejected values still in
// `working`. Keeping the entry's own domain counts as free, so an edit never collides with itself.
// Cancel returns false and leaves `entry` untouched.
bool TLSDomainsList::RunEditLoop(TLSDomain& entry) {
  TLSDomain working = entry;
  while (EditEntry(working) == IDOK) {
    if (working.getDomain() == entry.getDomain()) {
      entry = working;
      return true;
    }
    const auto taken = std::find_if(m_domains.begin(), m_domains.end(),
                                    [&](const TLSDomain& other) { return other.getDomain() == working.getDomain(); });
    if (taken == m_domains.end()) {
      entry = working;
      return true;
    }
    CString message;
    // The resource text gets the refused domain as its first insert.
    message.FormatMessage(LoadResString(61602).GetString(), working.getDomain().c_str());
    AfxMessageBox(message, MB_ICONEXCLAMATION);
  }
  return false;
}

void TLSDomainsList::AddDomain() {
  // The warning comes before the dialog, with whatever data manager SetDomains stored, which may
  // be null.
  WarnUnlessCertificateInstalled(m_dataManager);
  TLSDomain entry;
  if (!RunEditLoop(entry)) {
    return;
  }
  // The vector and the rows grow together, which keeps the two in step.
  m_domains.push_back(entry);
  InsertRow(entry);
  m_bChanged = true;
}

void TLSDomainsList::EditSelectedDomain() {
  if (GetSelectedCount() != 1) {
    return;
  }
  const int row = GetNextItem(-1, LVNI_SELECTED);
  // The entry is found by the domain text in column 0, which is unique in the list. Its index is
  // then reused to write the entry back.
  const std::wstring domain = GetItemText(row, 0).GetString();
  const auto found = std::find_if(m_domains.begin(), m_domains.end(),
                                  [&](const TLSDomain& entry) { return entry.getDomain() == domain; });
  if (found == m_domains.end()) {
    return;
  }
  const size_t index = static_cast<size_t>(found - m_domains.begin());
  TLSDomain entry = *found;
  if (!RunEditLoop(entry)) {
    return;
  }
  m_domains[index] = entry;
  FillRow(row, entry);
  m_bChanged = true;
}

void TLSDomainsList::RemoveSelectedDomains() {
  // The question is asked even when no row is selected.
  if (AfxMessageBox(LoadResString(61608), MB_YESNO) != IDYES) {
    return;
  }
  // The changed flag is set only when there is something to remove.
  if (GetSelectedCount() > 0) m_bChanged = true;
  // The search restarts from -1 after each deletion because removing a row shifts the indexes of
  // the rows below it.
  for (int row = GetNextItem(-1, LVNI_SELECTED); row >= 0; row = GetNextItem(-1, LVNI_SELECTED)) {
    const std::wstring domain = GetItemText(row, 0).GetString();
    const auto found = std::find_if(m_domains.begin(), m_domains.end(),
                                    [&](const TLSDomain& entry) { return entry.getDomain() == domain; });
    if (found != m_domains.end()) m_domains.erase(found);
    DeleteItem(row);
  }
}
