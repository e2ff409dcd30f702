// CInPlaceList: the short-lived drop-down list laid over a grid cell. It offers the items sorted, selects the
// cell's value (else the first item) and drops down at once. When the edit ends it reports once to its owner (or
// parent) as a WM_NOTIFY GVN_ENDLABELEDIT, then closes and deletes itself. A drop-down list (CBS_DROPDOWNLIST)
// ends when it loses the focus and reports the item selected then, so a list closed without a choice on a value
// it does not offer stores the first item; a list without items reports the cell's own text. An editable one
// has a CComboEdit over its field that takes the focus and the first key, shows the item chosen, and whose text
// is reported once the focus has left both.
#pragma once

#include <vector>

#include "Common/Gui/GridCtrl/InPlaceEdit.h"
#include "platform/ui/CComboBox.h"

class CComboEdit;

class CInPlaceList : public CComboBox {
 public:
  static constexpr int kDroppedRows = 4;  // rows shown when dropped down
  static CInPlaceList* Start(CWnd* parent, const RECT& rect, DWORD style, UINT id, int row, int col,
                             const std::vector<CString>& items, const CString& text, UINT firstKey = 0);
  // Reports the text once and closes.
  void EndEdit();
  CComboEdit* GetComboEdit() const { return edit_; }

 protected:
  CInPlaceList(int row, int col, const CString& text) : row_(row), col_(col), initial_(text) {}
  void MakeComboEdit(CWnd* parent, const RECT& cell, UINT firstKey);
  BOOL OnSelChange();
  void OnKillFocus(CWnd* next);
  void OnClose() { DestroyWindow(); }
  void OnDestroy();
  void PostNcDestroy() override { delete this; }
  DECLARE_MESSAGE_MAP()

 private:
  int row_, col_;
  CString initial_;
  CComboEdit* edit_ = nullptr;
  bool ended_ = false;
};
