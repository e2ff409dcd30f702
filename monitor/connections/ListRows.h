// Row helpers the list pages and dialogs share: sorting by the lower-cased first column, finding and
// selecting a row by its text, and reading the selected rows.
#pragma once

#include <vector>

#include "platform/afx/CString.h"
#include "platform/ui/CListCtrl.h"

// Sets each row's item data to its index, then sorts ascending by the lower-cased column-0 text.
void SortRowsNoCase(CListCtrl& list);
// The first row whose column-0 text equals the text without regard to case; -1 when none.
int FindRowNoCase(const CListCtrl& list, const CString& text);
// Scrolls that row into view, selects and focuses it and gives the list the focus; nothing when none.
void SelectRowNoCase(CListCtrl& list, const CString& text);
void DeselectAllRows(CListCtrl& list);
// Selects and focuses row 0 (when there is one) and scrolls it into view.
void SelectFirstRow(CListCtrl& list);
std::vector<int> SelectedRows(const CListCtrl& list);
// Add enabled always; Edit with exactly one selected row; Delete with at least one.
void UpdateListButtons(const CListCtrl& list, CWnd* add, CWnd* edit, CWnd* remove);
