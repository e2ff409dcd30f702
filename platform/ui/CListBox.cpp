// CListBox over the ListBox window class, and that class's behaviour: its items and selection in the window
// record, as the combo box keeps its list.
#include "platform/ui/CListBox.h"

#include <cwchar>
#include <string>
#include <vector>

#include "platform/ui/WindowClasses.h"

// ListBoxProc answers the LB_ messages against the window record's items and curSel, using the
// shared item helpers from WindowClasses. The CListBox methods only send those messages. The
// handlers tell the display peer about changes but never the parent. InputListBoxSelect stands for
// the user: it sets the selection through the same SetSelection and then sends LBN_ notifications
// to the parent when the style asks for them.
IMPLEMENT_DYNAMIC(CListBox, CWnd)

namespace amui {
namespace {

bool ValidItem(HWND h, int index) { return index >= 0 && index < static_cast<int>(h->items.size()); }

LRESULT SetSelection(HWND h, int index) {
  // Any index out of range, -1 included, clears the selection, and the peer is told even when
  // nothing changed.
  h->curSel = ValidItem(h, index) ? index : -1;
  NotifyPeer(h, Change::Selection);
  return h->curSel >= 0 ? h->curSel : LB_ERR;
}

LRESULT ListBoxProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
  handled = true;
  const int count = static_cast<int>(h->items.size());
  // wParam goes through LONG_PTR so that a WPARAM built from -1 reads back as -1.
  const int index = static_cast<int>(static_cast<LONG_PTR>(wParam));
  const auto* text = reinterpret_cast<const wchar_t*>(lParam);
  switch (message) {
    case LB_ADDSTRING:
      // A null text is placed as if it were empty. Without LBS_SORT the item goes at the end
      // (index count).
      return InsertBoxItem(h, (h->style & LBS_SORT) ? SortedPosition(h, text != nullptr ? text : L"") : count, text);
    case LB_INSERTSTRING:
      // Both -1 and count append; anything further is refused.
      if (index < -1 || index > count) return LB_ERR;
      return InsertBoxItem(h, index == -1 ? count : index, text);
    case LB_DELETESTRING:
      return DeleteBoxItem(h, index);
    case LB_RESETCONTENT:
      h->items.clear();
      h->curSel = -1;
      NotifyPeer(h, Change::Items);
      return 0;
    case LB_GETCOUNT:
      return count;
    case LB_GETCURSEL:
      return h->curSel;
    case LB_SETCURSEL:
      return SetSelection(h, index);
    case LB_GETTEXT:
      // wcscpy writes the whole text and its terminator, so the buffer must hold GetTextLen + 1
      // characters.
      if (!ValidItem(h, index) || lParam == 0) return LB_ERR;
      wcscpy(reinterpret_cast<wchar_t*>(lParam), h->items[static_cast<size_t>(index)].text.c_str());
      return static_cast<LRESULT>(h->items[static_cast<size_t>(index)].text.size());
    case LB_GETTEXTLEN:
      return ValidItem(h, index) ? static_cast<LRESULT>(h->items[static_cast<size_t>(index)].text.size()) : LB_ERR;
    case LB_SETITEMDATA:
      if (!ValidItem(h, index)) return LB_ERR;
      h->items[static_cast<size_t>(index)].data = static_cast<DWORD_PTR>(lParam);
      return LB_OKAY;
    case LB_GETITEMDATA:
      return ValidItem(h, index) ? static_cast<LRESULT>(h->items[static_cast<size_t>(index)].data) : LB_ERR;
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
      // One helper serves both searches; the flag picks whole-text matching over prefix matching.
      return FindItemText(h, index, text, message == LB_FINDSTRINGEXACT);
    case LB_SELECTSTRING: {
      const int found = FindItemText(h, index, text, false);
      // Only a hit changes the selection; a miss leaves the current one.
      return found == LB_ERR ? LB_ERR : SetSelection(h, found);
    }
    case WM_GETDLGCODE:
      // Arrow keys and typed characters go to the box rather than to dialog navigation.
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    default:
      handled = false;
      return 0;
  }
}

struct Registration {
  Registration() { RegisterClassProcedure(L"ListBox", ListBoxProc); }
} registration;

}  // namespace

void InputListBoxSelect(HWND box, int index, bool doubleClick) {
  if (!IsLiveWindow(box)) return;
  // The earlier selection is kept so LBN_SELCHANGE goes out only on a real change. Reselecting the
  // current item sends nothing for the selection, but a double click on it still sends LBN_DBLCLK.
  const int before = box->curSel;
  SetSelection(box, index);
  const bool notify = (box->style & LBS_NOTIFY) != 0;
  if (notify && box->curSel != before) NotifyParentCommand(box, LBN_SELCHANGE);
  // The box is checked again because the parent's LBN_SELCHANGE handler may have destroyed it.
  // LBN_DBLCLK needs an item to be selected.
  if (notify && doubleClick && IsLiveWindow(box) && box->curSel >= 0) NotifyParentCommand(box, LBN_DBLCLK);
}

}  // namespace amui

BOOL CListBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CWnd::Create(L"ListBox", L"", style, rect, parent, id);
}
int CListBox::AddString(LPCTSTR text) { return static_cast<int>(SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text))); }
int CListBox::InsertString(int index, LPCTSTR text) {
  return static_cast<int>(SendMessage(LB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text)));
}
int CListBox::DeleteString(UINT index) { return static_cast<int>(SendMessage(LB_DELETESTRING, index)); }
void CListBox::ResetContent() { SendMessage(LB_RESETCONTENT); }
int CListBox::GetCount() const { return static_cast<int>(SendMessage(LB_GETCOUNT)); }
int CListBox::GetCurSel() const { return static_cast<int>(SendMessage(LB_GETCURSEL)); }
int CListBox::SetCurSel(int index) { return static_cast<int>(SendMessage(LB_SETCURSEL, static_cast<WPARAM>(index))); }
int CListBox::GetText(int index, LPTSTR buffer) const {
  return static_cast<int>(SendMessage(LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer)));
}
void CListBox::GetText(int index, CString& text) const {
  // The length is asked for first so the buffer can be sized with room for the terminator; a bad
  // index gives an empty string.
  const int length = GetTextLen(index);
  if (length < 0) {
    text.Empty();
    return;
  }
  std::vector<wchar_t> buffer(static_cast<size_t>(length) + 1, L'\0');
  GetText(index, buffer.data());
  text = buffer.data();
}
int CListBox::GetTextLen(int index) const { return static_cast<int>(SendMessage(LB_GETTEXTLEN, static_cast<WPARAM>(index))); }
int CListBox::FindString(int start, LPCTSTR text) const {
  return static_cast<int>(SendMessage(LB_FINDSTRING, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text)));
}
int CListBox::FindStringExact(int start, LPCTSTR text) const {
  return static_cast<int>(SendMessage(LB_FINDSTRINGEXACT, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text)));
}
int CListBox::SelectString(int start, LPCTSTR text) {
  return static_cast<int>(SendMessage(LB_SELECTSTRING, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text)));
}
DWORD_PTR CListBox::GetItemData(int index) const {
  return static_cast<DWORD_PTR>(SendMessage(LB_GETITEMDATA, static_cast<WPARAM>(index)));
}
int CListBox::SetItemData(int index, DWORD_PTR data) {
  return static_cast<int>(SendMessage(LB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)));
}
