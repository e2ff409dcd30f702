// The grid's in-place drop-down list.
#include "Common/Gui/GridCtrl/InPlaceList.h"

#include "platform/ui/ScrollBar.h"

BEGIN_MESSAGE_MAP(CInPlaceList, CComboBox)
  ON_WM_KILLFOCUS()
  ON_WM_CLOSE()
END_MESSAGE_MAP()

CInPlaceList* CInPlaceList::Start(CWnd* parent, const RECT& rect, DWORD style, UINT id, int row, int col,
                                  const std::vector<CString>& items, const CString& text) {
  auto* list = new CInPlaceList(row, col, text);
  // Taller than the cell by the drop-down part: a horizontal scroll bar and four rows of the cell's height.
  const int cellHeight = rect.bottom - rect.top;
  RECT dropped = rect;
  dropped.bottom += GetSystemMetrics(SM_CYHSCROLL) + kDroppedRows * cellHeight;
  DWORD full = style | WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_HSCROLL | CBS_AUTOHSCROLL | CBS_SORT;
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
  list->SetFocus();
  list->SendMessage(CB_SHOWDROPDOWN, TRUE);
  return list;
}

void CInPlaceList::OnKillFocus(CWnd*) {
  if (ended_) return;
  ended_ = true;
  // The item shown is the text: the one chosen, else the cell's value, else the first item it opened on.
  CString text = initial_;
  if (GetCurSel() >= 0) GetLBText(GetCurSel(), text);
  PostMessage(WM_CLOSE);
  SendEndEditRecord(this, row_, col_, text, 0);
}
