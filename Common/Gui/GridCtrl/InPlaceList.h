// CInPlaceList: the short-lived drop-down list laid over a grid cell. It offers the items sorted, selects the
// cell's value (else the first item) and, when it loses the focus, reports once to its owner (or parent) as a
// WM_NOTIFY GVN_ENDLABELEDIT: the item selected then, so a list closed without a choice on a value it does not
// offer stores the first item; a list without items reports the cell's own text. Then it closes and deletes
// itself.
#pragma once

#include <vector>

#include "Common/Gui/GridCtrl/InPlaceEdit.h"
#include "platform/ui/CComboBox.h"

class CInPlaceList : public CComboBox {
 public:
  static constexpr int kDroppedRows = 4;  // rows shown when dropped down
  static CInPlaceList* Start(CWnd* parent, const RECT& rect, DWORD style, UINT id, int row, int col,
                             const std::vector<CString>& items, const CString& text);

 protected:
  CInPlaceList(int row, int col, const CString& text) : row_(row), col_(col), initial_(text) {}
  void OnKillFocus(CWnd* next);
  void OnClose() { DestroyWindow(); }
  void PostNcDestroy() override { delete this; }
  DECLARE_MESSAGE_MAP()

 private:
  int row_, col_;
  CString initial_;
  bool ended_ = false;
};
