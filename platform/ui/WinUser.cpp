// The Windows window calls over the layer's records, and the default behaviour all window classes share.
#include "platform/ui/WinUser.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "platform/ui/AfxWin.h"
#include "platform/resources/ResourceApi.h"
#include "platform/ui/ScrollBar.h"
#include "platform/ui/WindowClasses.h"
#include "platform/win/NameChars.h"

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return amui::Send(window, message, wParam, lParam);
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return amui::Post(window, message, wParam, lParam) ? TRUE : FALSE;
}

BOOL IsWindow(HWND window) { return amui::IsLiveWindow(window); }

// Walks from the window through its parents while each one is a child, returning FALSE at the
// first that lacks WS_VISIBLE. The walk ends after the first top-level window, so an owner's
// visibility does not count, and a dead handle gives FALSE.
BOOL IsWindowVisible(HWND window) {
  for (HWND h = window; amui::IsLiveWindow(h); h = h->parent) {
    if (!(h->style & WS_VISIBLE)) {
      return FALSE;
    }
    if (!(h->style & WS_CHILD)) {
      break;
    }
  }
  return amui::IsLiveWindow(window);
}

BOOL IsWindowEnabled(HWND window) { return amui::IsLiveWindow(window) && !(window->style & WS_DISABLED); }

// Returns whether the window was disabled before the call, not whether anything changed.
BOOL EnableWindow(HWND window, BOOL enable) {
  if (!amui::IsLiveWindow(window)) {
    return FALSE;
  }
  BOOL wasDisabled = (window->style & WS_DISABLED) != 0;
  // True only for a real change: enable on a disabled window, or disable on an enabled one. Only
  // then is the peer told, WM_ENABLE sent, and focus dropped if the newly disabled window held it.
  if (static_cast<bool>(enable) == static_cast<bool>(wasDisabled)) {
    window->style = enable ? (window->style & ~WS_DISABLED) : (window->style | WS_DISABLED);
    amui::NotifyPeer(window, amui::Change::Enabled);
    amui::Send(window, WM_ENABLE, enable ? TRUE : FALSE, 0);
    if (!enable && amui::GetFocusWindow() == window) {
      amui::MoveFocus(nullptr, false);
    }
  }
  return wasDisabled;
}

// Searches only direct children and returns the first one with the id, so controls inside nested
// child windows are not found and duplicate ids resolve to the earlier child.
HWND GetDlgItem(HWND dialog, int id) {
  if (!amui::IsLiveWindow(dialog)) {
    return nullptr;
  }
  for (HWND child : dialog->children) {
    if (child->id == id) {
      return child;
    }
  }
  return nullptr;
}

int GetDlgCtrlID(HWND window) { return amui::IsLiveWindow(window) ? window->id : 0; }
// A window with no parent reports its owner instead.
HWND GetParent(HWND window) { return amui::IsLiveWindow(window) ? (window->parent != nullptr ? window->parent : window->owner) : nullptr; }
HWND GetFocus() { return amui::GetFocusWindow(); }

BOOL SetForegroundWindow(HWND window) {
  // Child windows cannot be raised; for others the peer does the raising.
  if (!amui::IsLiveWindow(window) || (window->style & WS_CHILD) != 0) return FALSE;
  amui::NotifyPeer(window, amui::Change::Raise);
  return TRUE;
}

HWND SetFocus(HWND window) {
  // Read before MoveFocus runs, so the caller gets the previous focus window.
  HWND old = amui::GetFocusWindow();
  amui::MoveFocus(window, false);
  return old;
}

BOOL DestroyWindow(HWND window) {
  if (!amui::IsLiveWindow(window) || window->destroying) {
    return FALSE;
  }
  // Set first so that a reentrant DestroyWindow, from WM_DESTROY or a modal loop's teardown,
  // returns FALSE instead of recursing.
  window->destroying = true;
  // A running modal loop on the window is ended with result -1 before WM_DESTROY is sent.
  if (window->inModal && !window->modalEnded) {
    window->modalEnded = true;
    window->modalResult = -1;
    if (amui::WindowSystem* system = amui::GetWindowSystem()) {
      system->EndModal(window);
    }
  }
  amui::Send(window, WM_DESTROY, 0, 0);
  // Iterates over a copy, so the loop is unaffected if destroying a child changes this list; each
  // child gets its WM_DESTROY after its parent's.
  for (HWND child : std::vector<HWND>(window->children)) {
    if (amui::IsLiveWindow(child)) {
      // Clears the child's mark so DestroyWindow does not refuse a child already flagged.
      child->destroying = false;
      DestroyWindow(child);
    }
  }
  // Checked again because the messages sent above run handler code.
  if (amui::IsLiveWindow(window)) {
    amui::ForgetRecord(window);
  }
  return TRUE;
}

// Ignores the rectangle and erase flag: every call asks the peer to redraw the whole window, and
// the result only reports whether the handle is live.
BOOL InvalidateRect(HWND window, const RECT*, BOOL) {
  amui::NotifyPeer(window, amui::Change::Redraw);
  return amui::IsLiveWindow(window);
}

BOOL GetClientRect(HWND window, LPRECT rect) {
  if (!amui::IsLiveWindow(window) || rect == nullptr) {
    return FALSE;
  }
  *rect = RECT{0, 0, window->rect.right - window->rect.left, window->rect.bottom - window->rect.top};
  // Shown scroll bars take their room off the client area.
  if (window->scrollBars[SB_VERT].shown) rect->right = std::max<LONG>(0, rect->right - GetSystemMetrics(SM_CXVSCROLL));
  // The size comes from the window's rect with origin 0, 0. A shown scroll bar takes the system
  // metric off the width or height, clamped so neither goes below 0.
  if (window->scrollBars[SB_HORZ].shown) rect->bottom = std::max<LONG>(0, rect->bottom - GetSystemMetrics(SM_CYHSCROLL));
  return TRUE;
}

namespace {
// With a peer, the peer's client origin is used. Without one, the rect offsets of the window and
// each live parent are summed, so a child at (10, 5) inside a top-level window at (100, 200) gives
// (110, 205).
POINT ScreenOrigin(HWND window) {
  if (window->peer != nullptr) {
    return window->peer->ClientOrigin();
  }
  POINT p{0, 0};
  for (HWND h = window; amui::IsLiveWindow(h); h = h->parent) {
    p.x += h->rect.left;
    p.y += h->rect.top;
  }
  return p;
}
}  // namespace

BOOL GetWindowRect(HWND window, LPRECT rect) {
  if (!amui::IsLiveWindow(window) || rect == nullptr) {
    return FALSE;
  }
  // Only the origin comes from ScreenOrigin; width and height are those of the window's rect.
  POINT o = ScreenOrigin(window);
  *rect = RECT{o.x, o.y, o.x + window->rect.right - window->rect.left, o.y + window->rect.bottom - window->rect.top};
  return TRUE;
}

BOOL ScreenToClient(HWND window, LPPOINT point) {
  if (!amui::IsLiveWindow(window) || point == nullptr) {
    return FALSE;
  }
  // Subtracts the same origin that ClientToScreen adds, so the two calls undo each other.
  POINT o = ScreenOrigin(window);
  point->x -= o.x;
  point->y -= o.y;
  return TRUE;
}

BOOL ClientToScreen(HWND window, LPPOINT point) {
  if (!amui::IsLiveWindow(window) || point == nullptr) {
    return FALSE;
  }
  POINT o = ScreenOrigin(window);
  point->x += o.x;
  point->y += o.y;
  return TRUE;
}

int GetWindowTextW(HWND window, LPWSTR buffer, int max) {
  // The result is whatever the window's WM_GETTEXT handler returns; the default handler gives the
  // number of characters copied.
  return static_cast<int>(amui::Send(window, WM_GETTEXT, static_cast<WPARAM>(max), reinterpret_cast<LPARAM>(buffer)));
}

BOOL SetWindowTextW(HWND window, LPCWSTR text) {
  return static_cast<BOOL>(amui::Send(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text != nullptr ? text : L"")));
}

HWND GetActiveWindow() {
  // Climbs from the focus window through child-style parents to its top-level window. A focus
  // value that is not a live window comes back unchanged.
  HWND focus = amui::GetFocusWindow();
  while (amui::IsLiveWindow(focus) && focus->parent != nullptr && (focus->style & WS_CHILD)) {
    focus = focus->parent;
  }
  return focus;
}

BOOL IsChild(HWND parent, HWND window) {
  if (!amui::IsLiveWindow(parent) || !amui::IsLiveWindow(window)) {
    return FALSE;
  }
  // Any ancestor counts, not only the direct parent, and a window is not its own child.
  for (HWND h = window->parent; h != nullptr; h = h->parent) {
    if (h == parent) {
      return TRUE;
    }
  }
  return FALSE;
}

HWND WindowFromPoint(POINT point) {
  amui::WindowSystem* system = amui::GetWindowSystem();
  return system != nullptr ? system->WindowFromPoint(point) : nullptr;
}

BOOL PtInRect(const RECT* rect, POINT point) {
  // The same half-open test as CRect::PtInRect, with a null rectangle giving FALSE.
  return rect != nullptr && point.x >= rect->left && point.x < rect->right && point.y >= rect->top &&
         point.y < rect->bottom;
}

BOOL GetMessagePos(POINT* point) { return GetCursorPos(point); }
DWORD GetMessageTime() { return 0; }

void amui::RunPaintOnly(const std::function<void(UINT message, HWND window)>& withheld) {
  if (amui::WindowSystem* system = amui::GetWindowSystem()) system->RunPaintOnly(withheld);
}

// Ids are handed out from 0xC000 in order of first registration: the first name gets 0xC000 and
// the next 0xC001. Names are folded to lower case, so "MyMsg" and "MYMSG" share one id, and a null
// or empty name returns 0.
UINT RegisterWindowMessageW(LPCWSTR name) {
  if (name == nullptr || *name == L'\0') {
    return 0;
  }
  // Names compare without regard to case, as the system's do.
  static std::map<std::wstring, UINT> registered;
  std::wstring key(name);
  std::transform(key.begin(), key.end(), key.begin(), namechars::ToLower);
  auto it = registered.find(key);
  if (it != registered.end()) {
    return it->second;
  }
  UINT id = 0xC000u + static_cast<UINT>(registered.size());
  registered.emplace(key, id);
  return id;
}

// Message boxes

namespace amui {
namespace {
MessageBoxHook& Hook() {
  // One hook for the whole program, empty until SetMessageBoxHook stores one.
  static MessageBoxHook hook;
  return hook;
}
}  // namespace

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook) {
  // The old hook is moved out before the new one is stored, so the caller can put it back later.
  MessageBoxHook previous = std::move(Hook());
  Hook() = std::move(hook);
  return previous;
}

DisplayMessageBox g_display = nullptr;
void SetDisplayMessageBox(DisplayMessageBox show) { g_display = show; }

int ShowMessageBoxOnDisplay(const MessageBoxRequest& request) {
  // Without a display callback, the text goes to stderr and the answer is chosen from the button
  // set: MB_OK gives IDOK, MB_YESNO gives IDNO, and every other set gives IDCANCEL. So
  // MB_YESNOCANCEL | MB_ICONQUESTION (0x23, type 3) yields IDCANCEL.
  if (g_display != nullptr) {
    return g_display(request);
  }
  fprintf(stderr, "message box without a display: %ls\n", request.text.c_str());
  UINT kind = request.type & MB_TYPEMASK;
  return kind == MB_OK ? IDOK : kind == MB_YESNO ? IDNO : IDCANCEL;
}
}  // namespace amui

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  // Null text becomes empty and a null caption becomes "Error". A hook, when set, answers in place
  // of the display.
  amui::MessageBoxRequest request{owner, text != nullptr ? text : L"", caption != nullptr ? caption : L"Error", type};
  if (amui::Hook()) {
    return amui::Hook()(request);
  }
  return amui::ShowMessageBoxOnDisplay(request);
}

BOOL MessageBeep(UINT) { return TRUE; }

// Clipboard

namespace amui {
bool SetClipboardText(const std::wstring& text) {
  // Both clipboard calls report false when there is no window system.
  WindowSystem* system = GetWindowSystem();
  return system != nullptr && system->SetClipboardText(text);
}

bool GetClipboardText(std::wstring& text) {
  WindowSystem* system = GetWindowSystem();
  return system != nullptr && system->GetClipboardText(text);
}
}  // namespace amui

// The shared default behaviour of every window class.
namespace amui {

namespace {
// Where a screen point lies on a window: its client area, one of its own scroll bars, the rest of the window
// (its border), or off it.
LRESULT HitTest(HWND window, POINT screen) {
  RECT whole;
  GetWindowRect(window, &whole);
  if (!PtInRect(&whole, screen)) return HTNOWHERE;
  POINT p = screen;
  ScreenToClient(window, &p);
  RECT client;
  GetClientRect(window, &client);
  // The client area is tested first. The strip right of it and above its bottom belongs to a shown
  // vertical bar, and the strip below it and left of its right edge belongs to a shown horizontal
  // bar. The corner where both bars meet, and any frame, fall through to HTBORDER.
  if (PtInRect(&client, p)) return HTCLIENT;
  if (window->scrollBars[SB_VERT].shown && p.x >= client.right && p.y < client.bottom) return HTVSCROLL;
  if (window->scrollBars[SB_HORZ].shown && p.y >= client.bottom && p.x < client.right) return HTHSCROLL;
  return HTBORDER;
}
}  // namespace

// Messages not handled here return 0.
LRESULT CommonWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETTEXT: {
      const wchar_t* text = reinterpret_cast<const wchar_t*>(lParam);
      window->text = text != nullptr ? text : L"";
      NotifyPeer(window, Change::Text);
      return TRUE;
    }
    case WM_GETTEXT: {
      auto* buffer = reinterpret_cast<wchar_t*>(lParam);
      int max = static_cast<int>(wParam);
      if (buffer == nullptr || max <= 0) {
        return 0;
      }
      // Keeps room for the terminator: "Hello" with max 4 copies "Hel", terminates it and returns
      // 3, while max 1 writes only the terminator.
      int n = std::min(static_cast<int>(window->text.size()), max - 1);
      std::wmemcpy(buffer, window->text.data(), static_cast<size_t>(n));
      buffer[n] = L'\0';
      return n;
    }
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(window->text.size());
    case WM_SYSCHAR:
      PassKeyToNative();  // Alt with a character: the display's (a dialog's mnemonics)
      return 0;
    case WM_SETREDRAW:
      // wParam 0 suspends redrawing. Any nonzero value resumes it and tells the peer to refresh
      // both its items and its drawing.
      window->redrawSuspended = wParam == 0;
      if (wParam != 0) {
        NotifyPeer(window, Change::Items);
        NotifyPeer(window, Change::Redraw);
      }
      return 0;
    case WM_SETFONT:
      window->font = reinterpret_cast<HFONT>(wParam);
      NotifyPeer(window, Change::Font);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(window->font);
    case WM_SETICON: {
      // Only ICON_SMALL and ICON_BIG are accepted; they index icons directly, and the icon that
      // was replaced is returned.
      if (wParam != ICON_SMALL && wParam != ICON_BIG) return 0;
      HICON& slot = window->icons[wParam];
      const HICON previous = slot;
      slot = reinterpret_cast<HICON>(lParam);
      NotifyPeer(window, Change::Image);
      return reinterpret_cast<LRESULT>(previous);
    }
    case WM_GETICON:
      if (wParam == ICON_SMALL2) {  // the small icon, else the big one the system would scale down
        return reinterpret_cast<LRESULT>(window->icons[ICON_SMALL] != nullptr ? window->icons[ICON_SMALL]
                                                                                : window->icons[ICON_BIG]);
      }
      // Values above ICON_BIG return 0.
      return wParam <= ICON_BIG ? reinterpret_cast<LRESULT>(window->icons[wParam]) : 0;
    case WM_HELP:
      // Help goes up the parents until a window answers it.
      if (window->parent != nullptr && (window->style & WS_CHILD)) {
        return Send(window->parent, WM_HELP, wParam, lParam);
      }
      return 0;
    case WM_SETCURSOR:
      // A child's parent gets the first chance to set the cursor. Otherwise the arrow is set only
      // over the client area, and FALSE is returned elsewhere.
      if (window->parent != nullptr && (window->style & WS_CHILD) &&
          Send(window->parent, WM_SETCURSOR, wParam, lParam) != 0) {
        return TRUE;
      }
      if (LOWORD(lParam) == HTCLIENT) {
        SetCursor(LoadCursorW(nullptr, IDC_ARROW));
        return TRUE;
      }
      return FALSE;
    case WM_ERASEBKGND: {
      CDC* dc = reinterpret_cast<CDC*>(wParam);
      if (dc != nullptr) {
        RECT r;
        GetClientRect(window, &r);
        // Only the class named exactly "Edit" is filled with the window colour; every other class
        // gets the button face.
        dc->FillSolidRect(&r, GetSysColor(window->className == L"Edit" ? COLOR_WINDOW : COLOR_BTNFACE));
      }
      return TRUE;
    }
    case WM_CTLCOLORMSGBOX: case WM_CTLCOLOREDIT: case WM_CTLCOLORLISTBOX: case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG: case WM_CTLCOLORSCROLLBAR: case WM_CTLCOLORSTATIC: {
      CDC* dc = reinterpret_cast<CDC*>(wParam);
      // The edit and list-box messages get the window colour and all the others get the button
      // face. The same choice sets the DC's back colour and picks the brush that is returned.
      bool edit = message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX;
      if (dc != nullptr) {
        dc->SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
        dc->SetBkColor(GetSysColor(edit ? COLOR_WINDOW : COLOR_BTNFACE));
      }
      return reinterpret_cast<LRESULT>(GetSysColorBrush(edit ? COLOR_WINDOW : COLOR_BTNFACE));
    }
    case WM_NCHITTEST:
      // Coordinates are sign-extended, so points left of or above the screen origin stay negative.
      return HitTest(window, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    case WM_LBUTTONDOWN:
      // Only tab-stop windows take focus on a click.
      if (window->style & WS_TABSTOP) {
        MoveFocus(window, false);
      }
      return 0;
    case WM_CLOSE:
      // Closing destroys the window outright.
      DestroyWindow(window);
      return 0;
    default:
      return 0;
  }
}

}  // namespace amui

// Application-wide settings

namespace {
HINSTANCE g_resourceModule = nullptr;
std::wstring& AppName() {
  // Function-local static with a default of "QEL"; AfxSetAppName replaces it, turning null into an
  // empty name.
  static std::wstring name = L"QEL";
  return name;
}
CWnd* g_mainWnd = nullptr;
}  // namespace

HINSTANCE AfxGetResourceHandle() { return g_resourceModule; }
void AfxSetResourceHandle(HINSTANCE module) { g_resourceModule = module; }
LPCTSTR AfxGetAppName() { return AppName().c_str(); }
void AfxSetAppName(LPCTSTR name) { AppName() = name != nullptr ? name : L""; }
CWnd* AfxGetMainWnd() { return g_mainWnd; }
void AfxSetMainWnd(CWnd* window) { g_mainWnd = window; }

int AfxMessageBox(LPCTSTR text, UINT type, UINT) {
  // The owner is the active window and the caption is the application name.
  HWND owner = GetActiveWindow();
  return MessageBoxW(owner, text, AfxGetAppName(), type);
}

int AfxMessageBox(UINT promptId, UINT type, UINT) {
  std::wstring text;
  // The text starts empty before loading, and the id is passed on as the help id.
  amres::LoadStringText(AfxGetResourceHandle(), promptId, text);
  return AfxMessageBox(text.c_str(), type, promptId);
}

// Fields are counted from 0 between separators. "a;b;c" with 1 and ';' gives "b" and TRUE, index 3
// gives FALSE with out left empty, and "a;;c" with 1 gives an empty field and TRUE. A negative
// index acts like 0.
BOOL AfxExtractSubString(CString& out, LPCTSTR fullString, int subString, TCHAR separator) {
  out.Empty();
  if (fullString == nullptr) {
    return FALSE;
  }
  std::wstring all(fullString);
  size_t start = 0;
  for (int i = 0; i < subString; ++i) {
    size_t next = all.find(separator, start);
    if (next == std::wstring::npos) {
      return FALSE;
    }
    start = next + 1;
  }
  size_t end = all.find(separator, start);
  out = CString(all.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
  return TRUE;
}

BOOL TrackMouseEvent(LPTRACKMOUSEEVENT track) {
  if (track == nullptr || !amui::IsLiveWindow(track->hwndTrack)) {
    return FALSE;
  }
  HWND h = track->hwndTrack;
  // Only the TME_HOVER and TME_LEAVE bits are recorded; TME_CANCEL clears the ones named.
  if (track->dwFlags & TME_CANCEL) {
    h->trackFlags &= ~(track->dwFlags & (TME_HOVER | TME_LEAVE));
  } else {
    h->trackFlags |= track->dwFlags & (TME_HOVER | TME_LEAVE);
    if (track->dwFlags & TME_HOVER) {
      // HOVER_DEFAULT becomes 400, and any hover request also informs the peer.
      h->hoverTime = track->dwHoverTime == HOVER_DEFAULT ? 400 : track->dwHoverTime;
      if (h->peer != nullptr) h->peer->HoverRequested();
    }
  }
  return TRUE;
}

BOOL _TrackMouseEvent(LPTRACKMOUSEEVENT track) { return TrackMouseEvent(track); }
