// CListBox: the single-selection list box. Its strings, item data and selection live in the window record
// (display-free); a window system shows them. Changes made through calls notify nobody; a selection the user
// makes sends LBN_SELCHANGE, and a double click LBN_DBLCLK, to the parent when the box has LBS_NOTIFY.
#pragma once

#include "platform/afx/CString.h"
#include "platform/ui/CWnd.h"

class CListBox : public CWnd {
 public:
  DECLARE_DYNAMIC(CListBox)
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  // The new item's index (LBS_SORT places it by its text, ignoring case).
  int AddString(LPCTSTR text);
  // At `index` (-1: at the end), never sorted; LB_ERR past the end.
  int InsertString(int index, LPCTSTR text);
  // The count left, or LB_ERR. Deleting the selected item leaves none selected.
  int DeleteString(UINT index);
  void ResetContent();
  int GetCount() const;
  int GetCurSel() const;
  // -1 (or an index out of range) clears the selection and returns LB_ERR.
  int SetCurSel(int index);
  // The text's length; the buffer must hold GetTextLen(index) + 1 characters. LB_ERR for a bad index.
  int GetText(int index, LPTSTR buffer) const;
  void GetText(int index, CString& text) const;
  int GetTextLen(int index) const;
  // The first item after `start` (wrapping round; -1 from the top) beginning with the text, or equal to it
  // (Exact), ignoring case; LB_ERR for none. SelectString selects what FindString finds.
  int FindString(int start, LPCTSTR text) const;
  int FindStringExact(int start, LPCTSTR text) const;
  int SelectString(int start, LPCTSTR text);
  DWORD_PTR GetItemData(int index) const;
  int SetItemData(int index, DWORD_PTR data);
};

namespace amui {
// The user selects an item (-1: none): LBN_SELCHANGE when the selection changed; then LBN_DBLCLK for a double
// click. Both only with LBS_NOTIFY.
void InputListBoxSelect(HWND box, int index, bool doubleClick = false);
}  // namespace amui
