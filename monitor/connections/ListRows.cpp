// Row helpers of the list pages.
#include "monitor/connections/ListRows.h"

#include "Common/Gui/ListSort.h"

void SortRowsNoCase(CListCtrl& list) {
  // When redraw was already suspended, it stays off afterwards, so an outer suspension is not
  // ended here.
  const bool held = list.m_hWnd != nullptr && list.m_hWnd->redrawSuspended;
  list.SetRedraw(FALSE);
  SortListItemsNoCase(list);
  if (!held) list.SetRedraw(TRUE);
}

int FindRowNoCase(const CListCtrl& list, const CString& text) {
  // A linear scan of column 0 only; the first match wins.
  for (int i = 0; i < list.GetItemCount(); ++i) {
    if (list.GetItemText(i, 0).CompareNoCase(text) == 0) {
      return i;
    }
  }
  return -1;
}

void SelectRowNoCase(CListCtrl& list, const CString& text) {
  int row = FindRowNoCase(list, text);
  if (row < 0) {
    return;
  }
  list.EnsureVisible(row, FALSE);
  list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  list.SetFocus();
}

void DeselectAllRows(CListCtrl& list) {
  // Clears selection and focus on every selected row. A focused row that is not selected is
  // handled after the loop.
  for (int i = list.GetNextItem(-1, LVNI_SELECTED); i >= 0; i = list.GetNextItem(i, LVNI_SELECTED)) {
    list.SetItemState(i, 0, LVIS_SELECTED | LVIS_FOCUSED);
  }
  const int focused = list.GetNextItem(-1, LVNI_FOCUSED);
  if (focused >= 0) list.SetItemState(focused, 0, LVIS_FOCUSED);
}

void SelectFirstRow(CListCtrl& list) {
  if (list.GetItemCount() == 0) {
    return;
  }
  // Earlier selections are cleared so that row 0 ends up the only selected row.
  DeselectAllRows(list);
  list.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  list.EnsureVisible(0, FALSE);
}

std::vector<int> SelectedRows(const CListCtrl& list) {
  std::vector<int> rows;
  // Indexes come in ascending order.
  for (int i = list.GetNextItem(-1, LVNI_SELECTED); i >= 0; i = list.GetNextItem(i, LVNI_SELECTED)) {
    rows.push_back(i);
  }
  return rows;
}

void UpdateListButtons(const CListCtrl& list, CWnd* add, CWnd* edit, CWnd* remove) {
  // Null buttons are skipped, so a caller can pass only the ones it has.
  UINT selected = list.GetSelectedCount();
  if (add != nullptr) add->EnableWindow(TRUE);
  if (edit != nullptr) edit->EnableWindow(selected == 1);
  if (remove != nullptr) remove->EnableWindow(selected >= 1);
}
