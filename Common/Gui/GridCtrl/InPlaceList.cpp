// The grid's in-place drop-down list.
#include "Common/Gui/GridCtrl/InPlaceList.h"

#include <algorithm>

#include "Common/Gui/GridCtrl/ComboEdit.h"
#include "platform/ui/ScrollBar.h"

BEGIN_MESSAGE_MAP(CInPlaceList, CComboBox)
  ON_CONTROL_REFLECT_EX(CBN_SELCHANGE, OnSelChange)
  ON_WM_KILLFOCUS()
  ON_WM_CLOSE()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

namespace {
// The edit part's control id, beside the list's own.
constexpr UINT kComboEditId = 1001;
}  // namespace

CInPlaceList* CInPlaceList::Start(CWnd* parent, const RECT& rect, DWORD style, UINT id, int row, int col,
                                  const std::vector<CString>& items, const CString& text, UINT firstKey) {
  auto* list = new CInPlaceList(row, col, text);
  // Taller than the cell by the drop-down part: a horizontal scroll bar and four rows of the cell's height.
  const int cellHeight = rect.bottom - rect.top;
  RECT dropped = rect;
  dropped.bottom += GetSystemMetrics(SM_CYHSCROLL) + kDroppedRows * cellHeight;
  // The window system's editable combo box has no edit window of its own: an editable list is a drop-down list
  // with a CComboEdit laid over its field.
  const bool editable = (style & 0x3u) != CBS_DROPDOWNLIST;
  DWORD full = (editable ? (style & ~0x3u) | CBS_DROPDOWNLIST : style) | WS_CHILD | WS_VISIBLE | WS_BORDER |
               WS_VSCROLL | WS_HSCROLL | CBS_AUTOHSCROLL | CBS_SORT;
  if (!list->Create(full, dropped, parent, id)) {
    delete list;
    return nullptr;
  }
  for (const CString& item : items) list->AddString(item);
  list->SetFont(parent->GetFont());
  // The closed list covers the cell exactly, and drops as wide as it.
  list->SendMessage(CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), cellHeight);
  list->SendMessage(CB_SETDROPPEDWIDTH, static_cast<WPARAM>(rect.right - rect.left));
  list->SendMessage(CB_SETHORIZONTALEXTENT, 0);
  int at = list->FindStringExact(-1, text);
  list->SetCurSel(at >= 0 ? at : 0);
  if (editable)
    list->MakeComboEdit(parent, rect, firstKey);
  else
    list->SetFocus();
  list->SendMessage(CB_SHOWDROPDOWN, TRUE);
  return list;
}

// The edit part over the field, left of the arrow: the cell's text, the focus and the first key (Tab and Space
// typed as characters).
void CInPlaceList::MakeComboEdit(CWnd* parent, const RECT& cell, UINT firstKey) {
  RECT field = cell;
  field.right = std::max(field.left, field.right - GetSystemMetrics(SM_CXVSCROLL));
  auto* edit = new CComboEdit(this);
  if (!edit->Create(WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, field, parent, kComboEditId)) {
    delete edit;
    return;
  }
  edit_ = edit;
  edit->SetOwner(this);  // the list's edit part: Up and Down step its items
  edit->SetFont(parent->GetFont());
  edit->SetWindowText(initial_);
  edit->SetFocus();
  ApplyFirstKey(edit, initial_, firstKey, true);
}

// An item chosen shows in the edit part; the parent hears of the change too.
BOOL CInPlaceList::OnSelChange() {
  CString item;
  if (edit_ != nullptr && GetCurSel() >= 0) {
    GetLBText(GetCurSel(), item);
    edit_->SetWindowText(item);
  }
  return FALSE;
}

void CInPlaceList::OnKillFocus(CWnd* next) {
  if (edit_ != nullptr && next != nullptr && next->GetSafeHwnd() == edit_->GetSafeHwnd()) return;
  EndEdit();
}

void CInPlaceList::EndEdit() {
  if (ended_) return;
  ended_ = true;
  // The text: the edit part's, else the item shown (the one chosen, or the one it opened on), else the cell's.
  CString text = initial_;
  if (edit_ != nullptr)
    edit_->GetWindowText(text);
  else if (GetCurSel() >= 0)
    GetLBText(GetCurSel(), text);
  PostMessage(WM_CLOSE);
  SendEndEditRecord(this, row_, col_, text, 0);
}

void CInPlaceList::OnDestroy() {
  if (edit_ != nullptr) {
    edit_->Detach();
    edit_->DestroyWindow();
    edit_ = nullptr;
  }
  CComboBox::OnDestroy();
}
