// The combo grid: a drop-down list in column 0, an edit box in column 1.
#include "Common/Gui/GridCtrl/ComboGridCtrl.h"

#include "Common/Gui/GridCtrl/InPlaceList.h"

BEGIN_MESSAGE_MAP(CComboGridCtrl, CGridCtrl)
  ON_CONTROL(CBN_SELENDOK, IDC_INPLACE_CONTROL, OnListChosen)
END_MESSAGE_MAP()

void CComboGridCtrl::AddComboItems(const CStringList& items) {
  for (POSITION pos = items.GetHeadPosition(); pos;) items_.push_back(items.GetNext(pos));
}

void CComboGridCtrl::CreateInPlaceEditControl(const RECT& rect, DWORD style, UINT id, int row, int col,
                                              const CString& text, UINT firstKey) {
  if (row < 1) return;
  if (col == 0)
    CInPlaceList::Start(this, rect, CBS_DROPDOWNLIST, id, row, col, items_, text, firstKey);
  else if (col == 1)
    CGridCtrl::CreateInPlaceEditControl(rect, style, id, row, col, text, firstKey);
}

// An item was chosen: the list ends (storing it) when the focus leaves it; a short cell to the right is edited
// next.
void CComboGridCtrl::OnListChosen() {
  if (!Model().IsValid(Model().GetFocusCell())) return;
  if (CWnd* parent = GetParent()) parent->SetFocus();
  if (Model().MoveAfterListChoice())
    OnEditCell(Model().GetFocusCell().row, Model().GetFocusCell().col, kGridClickKey);
}
