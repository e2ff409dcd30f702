// CComboBox: drop-down lists and combo boxes with an edit field.
#pragma once

#include "platform/ui/CWnd.h"

// Each member sends one CB_ message to the wrapped window. Indexes are zero-based, and negative
// returns are the control's error codes rather than indexes.
class CComboBox : public CWnd {
 public:
  DECLARE_DYNAMIC(CComboBox)
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  int AddString(LPCTSTR text);
  int InsertString(int index, LPCTSTR text);
  int DeleteString(UINT index);
  void ResetContent();
  int GetCount() const;
  int GetCurSel() const;
  int SetCurSel(int index);
  void GetLBText(int index, CString& text) const;
  int GetLBTextLen(int index) const;
  int FindString(int start, LPCTSTR text) const;
  int FindStringExact(int start, LPCTSTR text) const;
  int SelectString(int start, LPCTSTR text);
  DWORD_PTR GetItemData(int index) const;
  int SetItemData(int index, DWORD_PTR data);
  BOOL LimitText(int max);
};
