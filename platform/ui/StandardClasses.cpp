// The default behaviour of the standard window classes: buttons, statics, edits, combo boxes and up-down
// controls. Each keeps its state in the window record and tells the peer what changed. List boxes (CListBox.cpp)
// share the item search and order kept here.
#include <algorithm>
#include <cwchar>

#include "platform/ui/AfxWin.h"
#include "platform/ui/CSpinButtonCtrl.h"
#include "platform/ui/WindowClasses.h"
#include "platform/win/NameChars.h"

namespace amui {
namespace {

DWORD ButtonType(HWND h) { return h->style & BS_TYPEMASK; }
bool IsCheckType(DWORD t) { return t == BS_CHECKBOX || t == BS_AUTOCHECKBOX || t == BS_3STATE || t == BS_AUTO3STATE; }
bool IsRadioType(DWORD t) { return t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON; }

// Does nothing outside a paint (no paintDC) or without a parent to draw it. The parent gets
// WM_DRAWITEM for the whole client rectangle with the pushed, disabled and focus states; the
// struct lives on this stack only for the Send.
void PaintOwnerDraw(HWND h, UINT ctlType) {
  if (h->paintDC == nullptr || h->parent == nullptr) {
    return;
  }
  UINT state = 0;
  if (h->pushed) state |= ODS_SELECTED;
  if (h->style & WS_DISABLED) state |= ODS_DISABLED;
  if (GetFocusWindow() == h) state |= ODS_FOCUS;
  DRAWITEMSTRUCT item{ctlType, static_cast<UINT>(h->id), 0, ODA_DRAWENTIRE, state, h, h->paintDC, {}, 0};
  GetClientRect(h, &item.rcItem);
  Send(h->parent, WM_DRAWITEM, static_cast<WPARAM>(h->id), reinterpret_cast<LPARAM>(&item));
}

// Clears the other automatic radio buttons of the group the button belongs to.
void UncheckGroup(HWND button) {
  HWND parent = button->parent;
  if (parent == nullptr) {
    return;
  }
  auto& list = parent->children;
  auto it = std::find(list.begin(), list.end(), button);
  // The group runs back from the button to the nearest sibling with WS_GROUP (or the first child)
  // and forward up to, not including, the next WS_GROUP sibling.
  auto first = it;
  while (first != list.begin() && !((*first)->style & WS_GROUP)) --first;
  for (auto i = first; i != list.end(); ++i) {
    if (i != first && ((*i)->style & WS_GROUP)) break;
    // Only checked automatic radio buttons of class Button are cleared, each telling its peer;
    // other kinds in the group keep their state.
    if (*i != button && (*i)->className == L"Button" && ButtonType(*i) == BS_AUTORADIOBUTTON && (*i)->check) {
      (*i)->check = 0;
      NotifyPeer(*i, Change::Check);
    }
  }
}

LRESULT ButtonProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
  handled = true;
  switch (message) {
    case BM_GETCHECK:
      return h->check;
    case BM_SETCHECK:
      // The value is stored as given, so three-state boxes can hold 2 as well as 0 and 1.
      h->check = static_cast<int>(wParam);
      NotifyPeer(h, Change::Check);
      return 0;
    case BM_GETSTATE:
      // The check state with BST_PUSHED and BST_FOCUS ORed in.
      return h->check | (h->pushed ? BST_PUSHED : 0) | (GetFocusWindow() == h ? BST_FOCUS : 0);
    case BM_SETSTATE:
      h->pushed = wParam != 0;
      NotifyPeer(h, Change::Redraw);
      return 0;
    case BM_SETSTYLE:
      // Only the low 16 bits, the button's own style, are replaced; the window styles in the high
      // word stay.
      h->style = (h->style & 0xFFFF0000u) | static_cast<DWORD>(wParam & 0xFFFFu);
      NotifyPeer(h, Change::Style);
      return 0;
    case BM_SETIMAGE: {
      HGDIOBJ previous = h->image;
      h->image = reinterpret_cast<HGDIOBJ>(lParam);
      h->imageType = static_cast<UINT>(wParam);
      NotifyPeer(h, Change::Image);
      return reinterpret_cast<LRESULT>(previous);
    }
    case BM_GETIMAGE:
      // Answers only for the image type that was set; any other type gets 0.
      return h->imageType == wParam ? reinterpret_cast<LRESULT>(h->image) : 0;
    case BM_CLICK: {
      // A disabled button neither changes its check nor reports BN_CLICKED.
      if (h->style & WS_DISABLED) {
        return 0;
      }
      DWORD type = ButtonType(h);
      if (type == BS_AUTOCHECKBOX) {
        h->check = h->check ? 0 : 1;
        NotifyPeer(h, Change::Check);
      } else if (type == BS_AUTO3STATE) {
        // Three-state boxes cycle 0, 1, 2, 0.
        h->check = (h->check + 1) % 3;
        NotifyPeer(h, Change::Check);
      } else if (type == BS_AUTORADIOBUTTON) {
        // Siblings are cleared first, so this button ends up the only checked automatic radio
        // button of its group.
        UncheckGroup(h);
        h->check = 1;
        NotifyPeer(h, Change::Check);
      }
      // Every enabled click, of any button kind, reports BN_CLICKED after the check has changed.
      NotifyParentCommand(h, BN_CLICKED);
      return 0;
    }
    case WM_GETDLGCODE: {
      DWORD type = ButtonType(h);
      if (IsRadioType(type)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
      if (IsCheckType(type) || type == BS_GROUPBOX) return DLGC_BUTTON;
      // Push buttons tell whether they are the default one.
      return DLGC_BUTTON | (type == BS_DEFPUSHBUTTON ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
    }
    case WM_PAINT:
      // Only owner-drawn buttons paint anything here.
      if (ButtonType(h) == BS_OWNERDRAW) {
        PaintOwnerDraw(h, ODT_BUTTON);
      }
      return 0;
    case WM_LBUTTONDOWN:
      if (!(h->style & WS_DISABLED)) {
        // Takes the focus and shows pressed; the click itself happens on release.
        MoveFocus(h, false);
        h->pushed = true;
        NotifyPeer(h, Change::Redraw);
      }
      return 0;
    case WM_LBUTTONUP:
      // Only a button that saw the press clicks, so a press begun elsewhere and released here does
      // nothing.
      if (h->pushed) {
        h->pushed = false;
        NotifyPeer(h, Change::Redraw);
        Send(h, BM_CLICK, 0, 0);
      }
      return 0;
    case WM_KEYUP:
      // Space clicks on key-up, not key-down.
      if (wParam == VK_SPACE) {
        Send(h, BM_CLICK, 0, 0);
      }
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // A focus change only redraws, for the focus state.
      NotifyPeer(h, Change::Redraw);
      return 0;
    default:
      // Handled false leaves the message to other processing.
      handled = false;
      return 0;
  }
}

void PaintStatic(HWND h) {
  CDC* dc = h->paintDC;
  if (dc == nullptr) {
    return;
  }
  RECT r;
  GetClientRect(h, &r);
  DWORD type = h->style & SS_TYPEMASK;
  // Image statics draw only their image: a bitmap at the client size from the origin, any other
  // image as an icon; with no image nothing is drawn.
  if (type == SS_ICON || type == SS_BITMAP) {
    if (h->image != nullptr && h->imageType == IMAGE_BITMAP) {
      dc->DrawState(CPoint(0, 0), CSize(r.right, r.bottom), static_cast<HBITMAP>(h->image), DSS_NORMAL);
    } else if (h->image != nullptr) {
      dc->DrawIcon(0, 0, reinterpret_cast<HICON>(h->image));
    }
    return;
  }
  // Frame and etched kinds draw a 3D rectangle in shadow and highlight colours and no text.
  if (type == SS_ETCHEDHORZ || type == SS_ETCHEDFRAME || type == SS_BLACKFRAME || type == SS_GRAYFRAME) {
    dc->Draw3dRect(&r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
    return;
  }
  CDC* paint = dc;
  // The DC is saved so the font, background mode and text colour set below do not outlast this
  // paint.
  int saved = paint->SaveDC();
  if (h->font != nullptr) paint->SelectObject(h->font);
  // The parent picks the background through WM_CTLCOLORSTATIC; no brush or a null brush leaves
  // what is under the static.
  HBRUSH brush = h->parent != nullptr
                     ? reinterpret_cast<HBRUSH>(Send(h->parent, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(paint),
                                                     reinterpret_cast<LPARAM>(h)))
                     : nullptr;
  if (brush != nullptr && !brush->nullBrush) {
    paint->FillSolidRect(&r, brush->color);
  }
  paint->SetBkMode(TRANSPARENT);
  // Text wraps by default. SS_LEFTNOWORDWRAP and SS_SIMPLE replace the whole format with one line,
  // and SS_CENTERIMAGE turns wrapping off and centres one line vertically. Example: SS_CENTER with
  // SS_CENTERIMAGE gives DT_CENTER, DT_SINGLELINE and DT_VCENTER.
  UINT format = DT_WORDBREAK;
  if (type == SS_CENTER) format |= DT_CENTER;
  if (type == SS_RIGHT) format |= DT_RIGHT;
  if (type == SS_LEFTNOWORDWRAP || type == SS_SIMPLE) format = DT_SINGLELINE;
  if (h->style & SS_CENTERIMAGE) format = (format & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
  if (h->style & SS_NOPREFIX) format |= DT_NOPREFIX;
  // Disabled statics draw their text grey.
  if (h->style & WS_DISABLED) paint->SetTextColor(GetSysColor(COLOR_GRAYTEXT));
  paint->DrawText(h->text.c_str(), static_cast<int>(h->text.size()), &r, format);
  paint->RestoreDC(saved);
}

LRESULT StaticProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
  handled = true;
  switch (message) {
    case STM_SETICON:
    case STM_SETIMAGE: {
      HGDIOBJ previous = h->image;
      h->ownsImage = false;  // the previous image goes back to the caller
      // STM_SETICON carries the icon in wParam; STM_SETIMAGE carries the image in lParam and its
      // type in wParam.
      h->image = reinterpret_cast<HGDIOBJ>(message == STM_SETICON ? static_cast<LPARAM>(wParam) : lParam);
      h->imageType = message == STM_SETICON ? IMAGE_ICON : static_cast<UINT>(wParam);
      NotifyPeer(h, Change::Image);
      return reinterpret_cast<LRESULT>(previous);
    }
    case STM_GETICON:
    case STM_GETIMAGE:
      // Both return the image, whatever its type.
      return reinterpret_cast<LRESULT>(h->image);
    case WM_PAINT:
      if ((h->style & SS_TYPEMASK) == SS_OWNERDRAW) {
        PaintOwnerDraw(h, ODT_STATIC);
      } else {
        PaintStatic(h);
      }
      return 0;
    case WM_LBUTTONDOWN:
      // Clicks are reported only with SS_NOTIFY, as are double clicks below.
      if (h->style & SS_NOTIFY) {
        NotifyParentCommand(h, STN_CLICKED);
      }
      return 0;
    case WM_LBUTTONDBLCLK:
      if (h->style & SS_NOTIFY) {
        NotifyParentCommand(h, STN_DBLCLK);
      }
      return 0;
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    default:
      handled = false;
      return 0;
  }
}

// Up or Down in a combo box's edit part goes to the box; an item it then chooses shows in the edit, selected.
void StepOwnerCombo(HWND edit, WPARAM key, LPARAM flags) {
  HWND combo = ComboOfEditPart(edit);
  // Noted so the edit is rewritten only when the key really chose another item.
  const int before = combo->curSel;
  Send(combo, WM_KEYDOWN, key, flags);
  // The box's key handling can reach the parent, which may destroy the edit or give it another
  // owner. So the edit must still be live and belong to the same box, and a cleared selection (-1)
  // leaves the text alone.
  if (!IsLiveWindow(edit) || ComboOfEditPart(edit) != combo || combo->curSel == before || combo->curSel < 0) return;
  // A copy, since WM_SETTEXT can reach code that changes the items.
  const std::wstring item = combo->items[static_cast<size_t>(combo->curSel)].text;
  Send(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(item.c_str()));
  // End -1 stands for the text's length, so the whole text is selected.
  if (IsLiveWindow(edit)) Send(edit, EM_SETSEL, 0, -1);
}

LRESULT EditProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
  handled = true;
  switch (message) {
    case WM_SETTEXT:
      // The common procedure stores the text first; EN_CHANGE follows every set, even one to the
      // same text.
      CommonWindowProc(h, message, wParam, lParam);
      NotifyParentCommand(h, EN_CHANGE);
      return TRUE;
    case EM_SETSEL: {
      int length = static_cast<int>(h->text.size());
      int start = static_cast<int>(static_cast<LONG_PTR>(wParam));
      int end = static_cast<int>(lParam);
      // Start -1 collapses the selection to its end. Otherwise an end outside 0..length means the
      // length and start is clamped into 0..length, with no ordering of the two. Example: for 5
      // characters, (2, -1) selects 2..5.
      if (start == -1) {
        h->selStart = h->selEnd;
      } else {
        if (end < 0 || end > length) end = length;
        h->selStart = std::clamp(start, 0, length);
        h->selEnd = end;
      }
      NotifyPeer(h, Change::Selection);
      return 0;
    }
    case EM_GETSEL:
      // Start in the low word, end in the high word.
      return MAKELRESULT(h->selStart, h->selEnd);
    case EM_LIMITTEXT:
      h->limitText = static_cast<int>(wParam);
      NotifyPeer(h, Change::Style);
      return 0;
    case EM_SETREADONLY:
      h->style = wParam ? (h->style | ES_READONLY) : (h->style & ~ES_READONLY);
      NotifyPeer(h, Change::Style);
      return TRUE;
    case EM_SCROLLCARET:
      // Nothing is scrolled; success is reported.
      return TRUE;
    case WM_KEYDOWN:
      // Single-line edits of a combo box hand Up and Down to the box instead of the native
      // control.
      if ((wParam == VK_UP || wParam == VK_DOWN) && ComboOfEditPart(h) != nullptr) {
        StepOwnerCombo(h, wParam, lParam);
        return 0;
      }
      PassKeyToNative();
      return 0;
    case WM_KEYUP:
    case WM_CHAR:
      PassKeyToNative();  // typing is the display's edit control's own work
      return 0;
    case WM_GETDLGCODE:
      // Multiline edits with ES_WANTRETURN also claim all keys, Enter included.
      return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS |
             ((h->style & ES_MULTILINE) && (h->style & ES_WANTRETURN) ? DLGC_WANTALLKEYS : 0);
    case WM_SETFOCUS:
      NotifyParentCommand(h, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      NotifyParentCommand(h, EN_KILLFOCUS);
      return 0;
    default:
      handled = false;
      return 0;
  }
}

}  // namespace

// Only a live single-line Edit whose owner is a live ComboBox counts; anything else gives null,
// which callers use to tell a plain edit apart.
HWND ComboOfEditPart(HWND edit) {
  if (!IsLiveWindow(edit) || edit->className != L"Edit" || (edit->style & ES_MULTILINE)) return nullptr;
  HWND owner = edit->owner;
  return IsLiveWindow(owner) && owner->className == L"ComboBox" ? owner : nullptr;
}

// Case-insensitive, character by character through namechars::ToLower; a proper prefix sorts
// first. Example: "ab" against "Abc" gives -1, and "B" against "a" gives 1.
int CompareItemText(const std::wstring& a, const std::wstring& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const wchar_t x = namechars::ToLower(a[i]), y = namechars::ToLower(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// At is not checked here, so callers pass 0..count. A selection at or after the insertion point
// moves down one to keep its item; the new item's index is returned.
int InsertBoxItem(HWND h, int at, const wchar_t* text) {
  h->items.insert(h->items.begin() + at, ComboItem{text != nullptr ? text : L"", 0});
  if (h->curSel >= at) ++h->curSel;
  NotifyPeer(h, Change::Items);
  return at;
}

// Deleting the selected item clears the selection and a later selection shifts up one. The count
// left is returned, or CB_ERR for an index outside the items.
int DeleteBoxItem(HWND h, int index) {
  const int count = static_cast<int>(h->items.size());
  if (index < 0 || index >= count) return CB_ERR;
  h->items.erase(h->items.begin() + index);
  if (h->curSel == index) h->curSel = -1; else if (h->curSel > index) --h->curSel;
  NotifyPeer(h, Change::Items);
  return count - 1;
}

// Searches round from the item after start (from 0 when start is negative), trying each item once
// with start itself last. Example: with 4 items, start 2 tries 3, 0, 1, 2. With no items the
// answer is CB_ERR.
int FindItemText(HWND h, int start, const wchar_t* text, bool exact) {
  if (text == nullptr) return CB_ERR;
  std::wstring wanted(text);
  int n = static_cast<int>(h->items.size());
  for (int k = 0; k < n; ++k) {
    int i = static_cast<int>((static_cast<long long>(start < 0 ? -1 : start) + 1 + k) % n);
    const std::wstring& item = h->items[static_cast<size_t>(i)].text;
    // Exact needs equal length; a prefix match needs the item to be at least as long as the text.
    // Both ignore case.
    if (exact ? item.size() != wanted.size() : item.size() < wanted.size()) continue;
    if (namechars::EqualNoCase(wanted, std::wstring_view(item).substr(0, wanted.size()))) return i;
  }
  return CB_ERR;
}

// The scan stops after the last item comparing less than or equal to the text, so a new item goes
// after equal ones. Example: items a, b, b, c and adding "B" gives 3.
int SortedPosition(HWND h, const std::wstring& text) {
  int at = 0;
  const int count = static_cast<int>(h->items.size());
  while (at < count && CompareItemText(h->items[static_cast<size_t>(at)].text, text) <= 0) ++at;
  return at;
}

// The sizes live in the window's state slot. Without make a box with none answers null; with make
// they are created, replacing a state of any other type.
ComboSizes* ComboSizesOf(HWND h, bool make) {
  if (!IsLiveWindow(h) || h->className != L"ComboBox") return nullptr;
  auto* sizes = dynamic_cast<ComboSizes*>(h->state.get());
  if (sizes == nullptr && make) {
    h->state = std::make_unique<ComboSizes>();
    sizes = static_cast<ComboSizes*>(h->state.get());
  }
  return sizes;
}

namespace {

bool SortedCombo(HWND h) { return (h->style & CBS_SORT) != 0; }

// The sizes a combo box's owner sets and reads; unset ones answer as the window's own.
bool ComboSizeMessage(HWND h, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  // Read once for the getters; each setter fetches again with make, so the record exists.
  const ComboSizes* sizes = ComboSizesOf(h, false);
  switch (message) {
    case CB_SETITEMHEIGHT:
      // Only index -1, the selection field, is kept here; item heights return false and reach
      // ComboProc's default.
      if (static_cast<int>(static_cast<LONG_PTR>(wParam)) != -1) return false;  // list items keep the font's
      ComboSizesOf(h, true)->fieldHeight = static_cast<int>(lParam);
      NotifyPeer(h, Change::Rect);
      result = 0;
      return true;
    case CB_GETITEMHEIGHT:
      // CB_ERR until a field height has been set.
      result = sizes != nullptr && sizes->fieldHeight > 0 ? sizes->fieldHeight : CB_ERR;
      return true;
    case CB_SETDROPPEDWIDTH:
      ComboSizesOf(h, true)->droppedWidth = static_cast<int>(wParam);
      NotifyPeer(h, Change::Rect);  // the list's width
      result = static_cast<LRESULT>(wParam);
      return true;
    case CB_GETDROPPEDWIDTH:
      // Unset, or set to 0, answers the box's own width from its rect.
      result = sizes != nullptr && sizes->droppedWidth > 0 ? sizes->droppedWidth : h->rect.right - h->rect.left;
      return true;
    case CB_SETHORIZONTALEXTENT:
      ComboSizesOf(h, true)->extent = static_cast<int>(wParam);
      result = 0;
      return true;
    case CB_GETHORIZONTALEXTENT:
      result = sizes != nullptr ? sizes->extent : 0;
      return true;
    default:
      return false;
  }
}

// Up or Down from the box's edit part: the next or previous item (the first when none is chosen), told to the
// parent as the user's choice; nothing past either end.
void StepSelection(HWND h, int step) {
  const int count = static_cast<int>(h->items.size());
  if (count == 0) return;
  // Example: with 5 items, Down at item 4 clamps to 4, so nothing is chosen; with no selection,
  // either key chooses 0.
  const int next = h->curSel < 0 ? 0 : std::clamp(h->curSel + step, 0, count - 1);
  if (next != h->curSel) InputComboSelect(h, next);
}

LRESULT ComboProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
  handled = true;
  LRESULT sized = 0;
  // The size messages are taken before the count and index are read.
  if (ComboSizeMessage(h, message, wParam, lParam, sized)) return sized;
  int count = static_cast<int>(h->items.size());
  // Read as signed, so -1 stays -1.
  int index = static_cast<int>(static_cast<LONG_PTR>(wParam));
  switch (message) {
    case CB_ADDSTRING:
    case CB_INSERTSTRING: {
      const auto* text = reinterpret_cast<const wchar_t*>(lParam);
      int at = count;
      // An insert at an index outside 0..count, such as -1, appends. An add to a CBS_SORT box goes
      // to its sorted place; CB_INSERTSTRING never sorts.
      if (message == CB_INSERTSTRING && index >= 0 && index <= count) {
        at = index;
      } else if (message == CB_ADDSTRING && SortedCombo(h)) {
        at = SortedPosition(h, text != nullptr ? text : L"");
      }
      return InsertBoxItem(h, at, text);
    }
    case CB_DELETESTRING:
      return DeleteBoxItem(h, index);
    case CB_RESETCONTENT:
      h->items.clear();
      h->curSel = -1;
      NotifyPeer(h, Change::Items);
      return 0;
    case CB_GETCOUNT:
      return count;
    case CB_GETCURSEL:
      return h->curSel;
    case CB_SETCURSEL:
      // Any index outside the items clears the selection. A box with an edit field also takes the
      // item's text, or empty when cleared; a drop-down list reads its text from the selection in
      // WM_GETTEXT.
      h->curSel = (index >= 0 && index < count) ? index : -1;
      if ((h->style & 0x3u) != CBS_DROPDOWNLIST) {
        h->text = h->curSel >= 0 ? h->items[static_cast<size_t>(h->curSel)].text : L"";
      }
      NotifyPeer(h, Change::Selection);
      // CB_ERR whenever the selection ends up cleared, including an asked-for -1.
      return h->curSel >= 0 ? h->curSel : CB_ERR;
    case CB_GETLBTEXT: {
      if (index < 0 || index >= count || lParam == 0) return CB_ERR;
      const std::wstring& text = h->items[static_cast<size_t>(index)].text;
      // The caller's buffer must hold the text and its terminator, the length from CB_GETLBTEXTLEN
      // plus one.
      wcscpy(reinterpret_cast<wchar_t*>(lParam), text.c_str());
      return static_cast<LRESULT>(text.size());
    }
    case CB_GETLBTEXTLEN:
      return (index < 0 || index >= count) ? CB_ERR : static_cast<LRESULT>(h->items[static_cast<size_t>(index)].text.size());
    case CB_SETITEMDATA:
      if (index < 0 || index >= count) return CB_ERR;
      h->items[static_cast<size_t>(index)].data = static_cast<DWORD_PTR>(lParam);
      return 0;
    case CB_GETITEMDATA:
      return (index < 0 || index >= count) ? CB_ERR : static_cast<LRESULT>(h->items[static_cast<size_t>(index)].data);
    case CB_FINDSTRING:
      return FindItemText(h, index, reinterpret_cast<const wchar_t*>(lParam), false);
    case CB_FINDSTRINGEXACT:
      return FindItemText(h, index, reinterpret_cast<const wchar_t*>(lParam), true);
    case CB_SELECTSTRING: {
      int found = FindItemText(h, index, reinterpret_cast<const wchar_t*>(lParam), false);
      // Selects through CB_SETCURSEL, so the edit text follows the same way.
      if (found != CB_ERR) ComboProc(h, CB_SETCURSEL, static_cast<WPARAM>(found), 0, handled);
      return found;
    }
    case CB_LIMITTEXT:
      h->limitText = static_cast<int>(wParam);
      return TRUE;
    case CB_SHOWDROPDOWN:
      // Only a real change resets choseWhileDropped and notifies: CBN_DROPDOWN on opening,
      // CBN_CLOSEUP on closing.
      if ((wParam != 0) != h->dropped) {
        h->dropped = wParam != 0;
        h->choseWhileDropped = false;
        NotifyPeer(h, Change::Dropped);
        NotifyParentCommand(h, h->dropped ? CBN_DROPDOWN : CBN_CLOSEUP);
      }
      return TRUE;
    case CB_GETDROPPEDSTATE:
      return h->dropped ? TRUE : FALSE;
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
      // A drop-down list's text is its selected item. It is put in place just for the common
      // procedure's answer, and the stored text is restored after.
      if ((h->style & 0x3u) == CBS_DROPDOWNLIST) {
        std::wstring saved = h->text;
        h->text = h->curSel >= 0 ? h->items[static_cast<size_t>(h->curSel)].text : L"";
        LRESULT r = CommonWindowProc(h, message, wParam, lParam);
        h->text = saved;
        return r;
      }
      handled = false;
      return 0;
    case WM_KEYDOWN:
      // Keys other than Up and Down go to default processing.
      if (wParam != VK_UP && wParam != VK_DOWN) {
        handled = false;
        return 0;
      }
      StepSelection(h, wParam == VK_DOWN ? 1 : -1);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTCHARS | DLGC_WANTARROWS;
    default:
      handled = false;
      return 0;
  }
}

// The arrow a point is on: +1 the up (or right) half, -1 the other.
int ArrowAt(HWND h, LPARAM point) {
  RECT r;
  GetClientRect(h, &r);
  // Example: at height 20, y 9 is in the up half (+1) and y 10 in the down half; horizontally an x
  // at or past half the width is the right arrow (+1).
  if (h->style & UDS_HORZ) return GET_X_LPARAM(point) >= r.right / 2 ? 1 : -1;
  return GET_Y_LPARAM(point) < r.bottom / 2 ? 1 : -1;
}

// One arrow button: raised, or sunken while held, with a solid triangle pointing its way.
void PaintArrow(CDC* dc, const RECT& r, int arrow, bool horizontal, bool pressed, bool disabled) {
  dc->FillSolidRect(&r, GetSysColor(COLOR_BTNFACE));
  CRect edge(r);
  // An outer edge and one a pixel inside; pressing swaps their light and dark colours so the
  // button looks sunken.
  dc->Draw3dRect(&edge, GetSysColor(pressed ? COLOR_3DDKSHADOW : COLOR_BTNHIGHLIGHT),
                 GetSysColor(pressed ? COLOR_BTNHIGHLIGHT : COLOR_3DDKSHADOW));
  edge.DeflateRect(1, 1);
  dc->Draw3dRect(&edge, GetSysColor(pressed ? COLOR_BTNSHADOW : COLOR_3DLIGHT),
                 GetSysColor(pressed ? COLOR_3DLIGHT : COLOR_BTNSHADOW));
  int width = r.right - r.left, height = r.bottom - r.top;
  int along = horizontal ? width : height, across = horizontal ? height : width;
  // Example: a vertical arrow 16 wide and 10 high gives min((16-4)/4, (10-4)/2) = min(3, 3) = 3
  // rows.
  int size = std::max(1, std::min((across - 4) / 4, (along - 4) / 2));  // the triangle's rows, its tip one pixel
  // Pressing moves the triangle one pixel right and down.
  int cx = r.left + width / 2 + (pressed ? 1 : 0), cy = r.top + height / 2 + (pressed ? 1 : 0);
  int start = (horizontal ? cx : cy) - size / 2;
  COLORREF color = GetSysColor(disabled ? COLOR_GRAYTEXT : COLOR_BTNTEXT);
  for (int k = 0; k < size; ++k) {
    // The up and left arrows have their tip first.
    bool tipFirst = horizontal ? arrow < 0 : arrow > 0;
    // Each row's half width runs from 0 at the tip to size-1 at the base; e.g. an up arrow of size
    // 3 has rows 1, 3 and 5 pixels wide from the top.
    int half = tipFirst ? k : size - 1 - k;
    if (horizontal) {
      dc->FillSolidRect(start + k, cy - half, 1, 2 * half + 1, color);
    } else {
      dc->FillSolidRect(cx - half, start + k, 2 * half + 1, 1, color);
    }
  }
}

void PaintUpDown(HWND h) {
  CDC* dc = h->paintDC;
  if (dc == nullptr) return;
  RECT r;
  GetClientRect(h, &r);
  bool horizontal = (h->style & UDS_HORZ) != 0, disabled = (h->style & WS_DISABLED) != 0;
  // Split at half the client area. Vertically the top is up (+1) and the bottom down (-1);
  // horizontally the left is -1 and the right +1. A half draws sunken while it is the pressed
  // arrow.
  RECT first = r, second = r;  // up and down, or left and right
  if (horizontal) {
    first.right = second.left = r.right / 2;
  } else {
    first.bottom = second.top = r.bottom / 2;
  }
  PaintArrow(dc, first, horizontal ? -1 : 1, horizontal, h->pressedArrow == (horizontal ? -1 : 1), disabled);
  PaintArrow(dc, second, horizontal ? 1 : -1, horizontal, h->pressedArrow == (horizontal ? 1 : -1), disabled);
}

// Holding an arrow steps once at the press, then again every 100 ms after a 400 ms pause.
constexpr UINT_PTR kRepeatTimer = 1;

void ReleaseArrow(HWND h) {
  if (h->pressedArrow == 0) return;
  // Cleared before the capture is released, so a capture-change message reaching this function
  // again finds nothing to do.
  h->pressedArrow = 0;
  CWnd::FromHandle(h)->KillTimer(kRepeatTimer);
  if (GetCapture() == h) ReleaseCapture();
  NotifyPeer(h, Change::Redraw);
}

LRESULT UpDownProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
  handled = true;
  switch (message) {
    case WM_PAINT:
      PaintUpDown(h);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (h->style & WS_DISABLED) return 0;
      // The press records the arrow, resets the held count and takes the capture. It then arms the
      // 400 ms first delay and steps once at once.
      h->pressedArrow = ArrowAt(h, lParam);
      h->heldSteps = 0;
      SetCapture(h);
      NotifyPeer(h, Change::Redraw);
      CWnd::FromHandle(h)->SetTimer(kRepeatTimer, 400, nullptr);
      InputSpin(h, h->pressedArrow);
      return 0;
    case WM_TIMER:
      if (wParam != kRepeatTimer || h->pressedArrow == 0) {
        handled = false;
        return 0;
      }
      // After the first 400 ms each tick re-arms the timer at 100 ms. Other timer ids, or ticks
      // after release, go to default processing.
      CWnd::FromHandle(h)->SetTimer(kRepeatTimer, 100, nullptr);
      ++h->heldSteps;
      InputSpin(h, h->pressedArrow);
      return 0;
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
    case WM_CANCELMODE:
      ReleaseArrow(h);
      return 0;
    case UDM_SETRANGE:
      // The upper limit is in the low word and the lower in the high word, each signed 16-bit;
      // UDM_GETRANGE packs them the same way.
      h->upper = static_cast<short>(LOWORD(lParam));
      h->lower = static_cast<short>(HIWORD(lParam));
      return 0;
    case UDM_SETRANGE32:
      h->lower = static_cast<int>(static_cast<LONG_PTR>(wParam));
      h->upper = static_cast<int>(lParam);
      return 0;
    case UDM_GETRANGE:
      return MAKELRESULT(h->upper, h->lower);
    case UDM_GETRANGE32:
      if (wParam != 0) *reinterpret_cast<int*>(wParam) = h->lower;
      if (lParam != 0) *reinterpret_cast<int*>(lParam) = h->upper;
      return 0;
    case UDM_SETPOS:
    case UDM_SETPOS32: {
      int previous = h->pos;
      // UDM_SETPOS takes a signed 16-bit value. The position is clamped to the range whichever way
      // round it is; e.g. lower 10 and upper 0 with 15 give 10.
      int value = message == UDM_SETPOS ? static_cast<short>(LOWORD(lParam)) : static_cast<int>(lParam);
      h->pos = std::clamp(value, std::min(h->lower, h->upper), std::max(h->lower, h->upper));
      if ((h->style & UDS_SETBUDDYINT) && IsLiveWindow(h->buddy)) {
        SetWindowTextW(h->buddy, std::to_wstring(h->pos).c_str());
      }
      return previous;
    }
    case UDM_GETPOS:
      return h->pos;
    case UDM_GETPOS32:
      // The position is kept within range, so the error flag is FALSE.
      if (lParam != 0) *reinterpret_cast<BOOL*>(lParam) = FALSE;
      return h->pos;
    case UDM_SETBUDDY: {
      HWND previous = h->buddy;
      // Stored as given; the buddy's liveness is checked where it is used.
      h->buddy = reinterpret_cast<HWND>(wParam);
      return reinterpret_cast<LRESULT>(previous);
    }
    case UDM_GETBUDDY:
      return reinterpret_cast<LRESULT>(h->buddy);
    case UDM_SETACCEL: {
      const auto* table = reinterpret_cast<const UDACCEL*>(lParam);
      // A zero count or a null table keeps the old table.
      if (wParam == 0 || table == nullptr) return FALSE;
      h->accels.clear();
      for (WPARAM i = 0; i < wParam; ++i) h->accels.emplace_back(table[i].nSec, table[i].nInc);
      // Sorted by seconds, stably, so of entries with equal seconds the caller's later one wins in
      // InputSpin.
      std::stable_sort(h->accels.begin(), h->accels.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      return TRUE;
    }
    case UDM_GETACCEL: {
      auto* table = reinterpret_cast<UDACCEL*>(lParam);
      // Copies at most wParam entries but returns the full count, so a caller can size its table.
      for (size_t i = 0; table != nullptr && i < h->accels.size() && i < wParam; ++i) {
        table[i] = UDACCEL{h->accels[i].first, h->accels[i].second};
      }
      return static_cast<LRESULT>(h->accels.size());
    }
    default:
      handled = false;
      return 0;
  }
}

// With UDS_SETBUDDYINT the buddy's number is the position a step starts from (the user may have typed it);
// text that is no number leaves the position as it was.
void TakeBuddyNumber(HWND h) {
  if (!(h->style & UDS_SETBUDDYINT) || !IsLiveWindow(h->buddy)) return;
  wchar_t text[32] = {};
  GetWindowTextW(h->buddy, text, 32);
  wchar_t* end = nullptr;
  const long value = std::wcstol(text, &end, 10);
  // Empty text or trailing characters, as in "12a" or "12 ", leave the position; wcstol skips
  // leading white space.
  if (end == text || *end != L'\0') return;
  const long low = std::min(h->lower, h->upper), high = std::max(h->lower, h->upper);
  // A typed number outside the range is clamped into it.
  h->pos = static_cast<int>(std::clamp(value, low, high));
}

}  // namespace

void InputSpin(HWND h, int direction) {
  if (!IsLiveWindow(h) || (h->style & WS_DISABLED)) {
    return;
  }
  // Read first, so the step starts from the number the buddy shows.
  TakeBuddyNumber(h);
  // The up arrow moves toward the upper end of the range, whichever way round the range is, by the step of
  // the acceleration table for how long the arrow has been held (a key press counts as just pressed).
  const int heldMs = (h->pressedArrow != 0 && h->heldSteps > 0) ? 400 + 100 * (h->heldSteps - 1) : 0;
  // Example: a table of 0 s:1 and 2 s:5 gives step 1 at the press, and at the 17th tick 400 + 1600
  // = 2000 ms, so step 5. With no table the step is 1.
  int step = 1;
  for (const auto& [seconds, increment] : h->accels) {
    if (static_cast<long long>(seconds) * 1000 <= heldMs) step = static_cast<int>(increment);
  }
  // A reversed range negates the delta, so the up arrow still heads for upper.
  int delta = (h->upper >= h->lower ? direction : -direction) * step;
  NMUPDOWN nm{{}, h->pos, delta};
  nm.hdr.code = UDN_DELTAPOS;
  // A nonzero answer from the parent cancels the step, and the parent may change iDelta. It may
  // also destroy the control, hence the liveness check.
  if (NotifyParent(h, &nm.hdr) != 0 || !IsLiveWindow(h)) {
    return;
  }
  int low = std::min(h->lower, h->upper), high = std::max(h->lower, h->upper);
  int pos = h->pos + nm.iDelta;
  // Past either end the position stops at that end, or with UDS_WRAP jumps to the other. Example:
  // range 0..10, at 9 stepping 5 gives 10, or 0 when wrapping.
  if (pos > high) pos = (h->style & UDS_WRAP) ? low : high;
  if (pos < low) pos = (h->style & UDS_WRAP) ? high : low;
  h->pos = pos;
  if ((h->style & UDS_SETBUDDYINT) && IsLiveWindow(h->buddy)) {
    SetWindowTextW(h->buddy, std::to_wstring(pos).c_str());
  }
  // The parent then gets WM_VSCROLL (WM_HSCROLL for a horizontal control) with SB_THUMBPOSITION
  // and the new position, and the control's handle in lParam.
  if (IsLiveWindow(h) && h->parent != nullptr) {
    Send(h->parent, (h->style & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, pos),
         reinterpret_cast<LPARAM>(h));
  }
}

namespace {

// A namespace-scope object whose constructor registers each class's procedure during static
// initialization.
struct Registration {
  Registration() {
    RegisterClassProcedure(L"Button", ButtonProc);
    RegisterClassProcedure(L"Static", StaticProc);
    RegisterClassProcedure(L"Edit", EditProc);
    RegisterClassProcedure(L"ComboBox", ComboProc);
    RegisterClassProcedure(L"msctls_updown32", UpDownProc);
  }
} registration;

}  // namespace
}  // namespace amui
