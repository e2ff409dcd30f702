// The grid's in-place edit box.
#include "Common/Gui/GridCtrl/InPlaceEdit.h"

#include <algorithm>

#include "platform/ui/CDC.h"
#include "platform/ui/InputState.h"

// EN_CHANGE is reflected back to the editor itself, so OnTextChanged widens the box without the
// grid's help; losing the focus is the one path into EndEdit.
BEGIN_MESSAGE_MAP(CInPlaceEdit, CEdit)
  ON_WM_KEYDOWN()
  ON_WM_CHAR()
  ON_WM_SYSCHAR()
  ON_CONTROL_REFLECT(EN_CHANGE, OnTextChanged)
  ON_WM_KILLFOCUS()
  ON_WM_CLOSE()
  ON_WM_GETDLGCODE()
END_MESSAGE_MAP()

CInPlaceEdit::CInPlaceEdit(int row, int col, const CString& text, UINT firstKey)
    : row_(row), col_(col), initial_(text), exitOnArrows_(firstKey != VK_LBUTTON) {}

// The editor deletes itself in PostNcDestroy, so the pointer returned is never the caller's to
// delete; when Create fails the object is deleted here and no end record is sent.
CInPlaceEdit* CInPlaceEdit::Start(CWnd* parent, const RECT& rect, DWORD style, UINT id, int row, int col,
                                  const CString& text, UINT firstKey) {
  auto* edit = new CInPlaceEdit(row, col, text, firstKey);
  if (!edit->Create(style | WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, rect, parent, id)) {
    delete edit;
    return nullptr;
  }
  edit->SetFont(parent->GetFont());
  edit->SetWindowText(text);
  edit->SetFocus();
  // Passing false makes Tab and Space select the whole text rather than replace it.
  ApplyFirstKey(edit, text, firstKey, false);
  // Set only after the text and first key are in, so the SetWindowText calls above do not widen
  // the box through OnTextChanged.
  edit->started_ = true;
  return edit;
}

void ApplyFirstKey(CEdit* edit, const CString& text, UINT firstKey, bool tabAndSpaceTyped) {
  int length = text.GetLength();
  bool typed = tabAndSpaceTyped && (firstKey == VK_TAB || firstKey == VK_SPACE);
  // Tab or Space counted as typed switches on 0, which matches no case and falls to the default
  // branch: Space then gives the text " ".
  switch (typed ? 0u : firstKey) {
    case VK_LBUTTON:
    case VK_RETURN:
      edit->SetSel(length, length);
      break;
    case VK_BACK:
      // Example: "srvB" becomes "srv"; an empty text stays empty.
      edit->SetWindowText(text.Left(length > 0 ? length - 1 : 0));
      edit->SetSel(length, length);
      break;
    case VK_TAB: case VK_SPACE: case VK_PRIOR: case VK_NEXT: case VK_END: case VK_HOME:
    case VK_LEFT: case VK_UP: case VK_RIGHT: case VK_DOWN:
      edit->SetSel(0, -1);
      break;
    default: {
      // A typed character replaces the whole text.
      wchar_t ch[2] = {static_cast<wchar_t>(firstKey), 0};
      edit->SetWindowText(ch);
      edit->SetSel(1, 1);
    }
  }
}

void CInPlaceEdit::OnKeyDown(UINT key, UINT, UINT) {
  // VK_LEFT to VK_DOWN are contiguous key codes, so this covers the four arrows; Home and End stay
  // with the text.
  bool leaves = key == VK_PRIOR || key == VK_NEXT || (key >= VK_LEFT && key <= VK_DOWN);
  // A click-started edit keeps the arrows for the text, unless Ctrl is held.
  if (leaves && (exitOnArrows_ || GetKeyState(VK_CONTROL) < 0)) {
    // Recorded before the focus moves, because SetFocus runs OnKillFocus and EndEdit, which sends
    // lastKey_ at once.
    lastKey_ = key;
    GetParent()->SetFocus();
    return;
  }
  Default();
}

void CInPlaceEdit::OnChar(UINT ch, UINT, UINT) {
  if (ch == VK_TAB || ch == VK_RETURN) {
    lastKey_ = ch;
    GetParent()->SetFocus();
    return;
  }
  if (ch == VK_ESCAPE) {
    // The original text is restored first, so the end record Escape triggers carries the cell's
    // old value.
    SetWindowText(initial_);
    lastKey_ = ch;
    GetParent()->SetFocus();
    return;
  }
  Default();
}

// Typing widens the box to its text and two spaces, up to the right edge of the grid's client area.
void CInPlaceEdit::OnTextChanged() {
  if (!started_ || ended_) return;
  CString text;
  GetWindowText(text);
  CClientDC dc(this);
  CFont* old = dc.SelectObject(GetFont());
  LONG width = dc.GetTextExtent(text + L"  ").cx;
  dc.SelectObject(old);
  RECT rect;
  GetWindowRect(&rect);
  GetParent()->ScreenToClient(&rect);
  // The box only grows: a shorter text never narrows it. Example: width 120, box 30 to 130, client
  // right 250, so right becomes min(150, 250) = 150.
  if (width <= rect.right - rect.left) return;
  RECT client;
  GetParent()->GetClientRect(&client);
  rect.right = std::min(rect.left + width, client.right);
  MoveWindow(&rect);
}

void CInPlaceEdit::OnKillFocus(CWnd*) {
  EndEdit();
}

// Sends the end record once: a message box shown while the grid stores the text moves the focus again.
void CInPlaceEdit::EndEdit() {
  if (ended_) return;
  ended_ = true;
  CString text;
  GetWindowText(text);
  // Posted, not sent, so the window still exists while the owner handles the record below.
  PostMessage(WM_CLOSE);
  SendEndEditRecord(this, row_, col_, text, lastKey_);
}

// The record lives on the stack; SendMessage returns only after the target has handled it. lParam
// carries the key that ended the edit, 0 when none was recorded.
void SendEndEditRecord(CWnd* editor, int row, int col, const CString& text, UINT lastKey) {
  GV_DISPINFO record{};
  record.hdr.hwndFrom = editor->GetSafeHwnd();
  record.hdr.idFrom = static_cast<UINT_PTR>(editor->GetDlgCtrlID());
  record.hdr.code = static_cast<UINT>(GVN_ENDLABELEDIT);
  record.item.row = row;
  record.item.col = col;
  record.item.mask = GVIF_TEXT | GVIF_PARAM;
  record.item.text = text;
  record.item.lParam = static_cast<LPARAM>(lastKey);
  CWnd* target = editor->GetOwner() ? editor->GetOwner() : editor->GetParent();
  if (target && target->GetSafeHwnd())
    target->SendMessage(WM_NOTIFY, record.hdr.idFrom, reinterpret_cast<LPARAM>(&record));
}

// DestroyWindow leads to PostNcDestroy, which deletes the object.
void CInPlaceEdit::OnClose() {
  DestroyWindow();
}
