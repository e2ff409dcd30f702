// CComboGridCtrl: the grid of the two-column pair lists: column 0 takes an item of a fixed list through an
// in-place drop-down list, column 1 free text; row 0 holds the headings and is never edited.
#pragma once

#include <vector>

#include "Common/Gui/GridCtrl/GridCtrl.h"
#include "platform/afx/AfxList.h"

class CComboGridCtrl : public CGridCtrl {
 public:
  CComboGridCtrl(int rows = 0, int cols = 0, int fixedRows = 0, int fixedCols = 0)
      : CGridCtrl(rows, cols, fixedRows, fixedCols) {}
  // Appends every string, in list order; the list is never cleared.
  void AddComboItems(const CStringList& items);
  const std::vector<CString>& GetComboItems() const { return items_; }

  void CreateInPlaceEditControl(const RECT& rect, DWORD style, UINT id, int row, int col, const CString& text,
                                UINT firstKey) override;

 protected:
  void OnListChosen();
  DECLARE_MESSAGE_MAP()

 private:
  std::vector<CString> items_;
};
