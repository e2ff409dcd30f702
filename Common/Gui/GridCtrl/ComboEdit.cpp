// The edit part of an editable in-place drop-down list.
#include "Common/Gui/GridCtrl/ComboEdit.h"

#include "Common/Gui/GridCtrl/InPlaceList.h"

BEGIN_MESSAGE_MAP(CComboEdit, CEdit)
  ON_WM_GETDLGCODE()
  ON_WM_SYSCHAR()
  ON_WM_KILLFOCUS()
END_MESSAGE_MAP()

void CComboEdit::OnKillFocus(CWnd* next) {
  if (list_ == nullptr || (next != nullptr && next->GetSafeHwnd() == list_->GetSafeHwnd())) return;
  list_->EndEdit();
}
