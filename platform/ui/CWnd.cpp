// CCmdTarget and CWnd: message maps, dispatch with reflection, and the window operations over the records.
#include "platform/ui/CWnd.h"

#include <algorithm>
#include <utility>
#include <cwchar>

#include "platform/ui/AfxWin.h"
#include "platform/ui/CToolTipCtrl.h"
#include "platform/ui/WindowClasses.h"

// Runtime-class records: each names its base, so CWnd's chain runs through CCmdTarget to CObject.
IMPLEMENT_DYNAMIC(CCmdTarget, CObject)
IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)

namespace amui {
// Goes through FromHandle, so a dead handle gives null and a live window with no object gets a
// temporary wrapper.
CWnd* WndFromParam(WPARAM handle) { return CWnd::FromHandle(reinterpret_cast<HWND>(handle)); }
CWnd* WndFromLParam(LPARAM handle) { return CWnd::FromHandle(reinterpret_cast<HWND>(handle)); }
// The parameter is read as a CDC pointer itself, not as a device-context handle, so no wrapper is
// made.
CDC* DcFromParam(WPARAM handle) { return reinterpret_cast<CDC*>(handle); }
}  // namespace amui

namespace {

// Relies on the colour messages forming one contiguous range from WM_CTLCOLORMSGBOX to
// WM_CTLCOLORSTATIC; every message in that range is treated alike.
bool IsCtlColor(UINT message) { return message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC; }

// Decides whether one map entry serves a message; FindEntry takes the first entry for which this
// is true, so the order of the checks below matters.
bool Matches(const AFX_MSGMAP_ENTRY& e, UINT message, UINT code, UINT id) {
  // A registered-message entry matches only its registered number, and a registered value of zero
  // never matches, so an entry whose registration failed never fires.
  if (e.pRegistered != nullptr) {
    return *e.pRegistered != 0 && *e.pRegistered == message;
  }
  // Commands and notifications need the same code and a control id inside the entry's range [nID,
  // nLastID].
  if (message == WM_COMMAND || message == WM_NOTIFY) {
    return e.nMessage == message && e.nCode == code && id >= e.nID && id <= e.nLastID;
  }
  // Reflected commands and notifications are looked up with id 0, so only the code is compared
  // here.
  if (message == WM_REFLECT_BASE + WM_COMMAND || message == WM_REFLECT_BASE + WM_NOTIFY) {
    return e.nMessage == message && e.nCode == code;
  }
  // Any colour message matches only an entry keyed on WM_CTLCOLORSTATIC with code 0xFFFF, so one
  // handler serves all kinds; e.g. WM_CTLCOLOREDIT finds that entry.
  if (IsCtlColor(message)) {
    return e.nMessage == WM_CTLCOLORSTATIC && e.nCode == 0xFFFFu;
  }
  // The same rule for reflected colour messages, keyed on the reflected WM_CTLCOLORSTATIC.
  if (message >= WM_REFLECT_BASE && IsCtlColor(message - WM_REFLECT_BASE)) {
    return e.nMessage == WM_REFLECT_BASE + WM_CTLCOLORSTATIC && e.nCode == 0xFFFFu;
  }
  // Every other message is matched on its number alone; code and id are ignored.
  return e.nMessage == message;
}

}  // namespace

// CCmdTarget

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
  // The entry with a null pfn ends the scan in FindEntry; every entries array must end with one.
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr, nullptr}};
  // A null base-map getter makes CCmdTarget the last map of every chain.
  static const AFX_MSGMAP map = {nullptr, &entries[0]};
  return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

// Searches the object's own map first, then each base map in turn; the first match wins, so a
// derived class's entry hides a base entry for the same message.
const AFX_MSGMAP_ENTRY* CCmdTarget::FindEntry(UINT message, UINT code, UINT id) const {
  for (const AFX_MSGMAP* map = GetMessageMap(); map != nullptr;
       map = map->pfnGetBaseMap != nullptr ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfn != nullptr; ++e) {
      if (Matches(*e, message, code, id)) {
        return e;
      }
    }
  }
  return nullptr;
}

// The flag is set TRUE before the call, so a handler that leaves it alone counts as handled; a
// handler declines by clearing it. A caller that passes null gets no answer.
LRESULT CCmdTarget::CallEntry(const AFX_MSGMAP_ENTRY* entry, UINT message, WPARAM wParam, LPARAM lParam,
                              BOOL* handled) {
  BOOL local = TRUE;
  BOOL* flag = handled != nullptr ? handled : &local;
  *flag = TRUE;
  return entry->pfn(this, message, wParam, lParam, flag);
}

// Returns the handler's flag, so a declining handler lets the caller go on as if no entry existed.
BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, WPARAM wParam, LPARAM lParam) {
  // WM_COMMAND carries its code in 16 bits, so only the low word is compared; e.g. -1 becomes
  // 0xFFFF.
  const AFX_MSGMAP_ENTRY* entry = FindEntry(WM_COMMAND, static_cast<UINT>(nCode) & 0xFFFFu, nID);
  if (entry == nullptr) {
    return FALSE;
  }
  BOOL handled = TRUE;
  CallEntry(entry, WM_COMMAND, wParam, lParam, &handled);
  return handled;
}

// CWnd

const AFX_MSGMAP* CWnd::GetThisMessageMap() {
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr, nullptr}};
  // Chains to CCmdTarget's map, so FindEntry visits it after any CWnd entries.
  static const AFX_MSGMAP map = {&CCmdTarget::GetThisMessageMap, &entries[0]};
  return &map;
}

const AFX_MSGMAP* CWnd::GetMessageMap() const { return GetThisMessageMap(); }

CWnd::CWnd() = default;

CWnd::~CWnd() {
  // A window that is already gone, or bound to a different object, is left alone; only the window
  // this object owns is destroyed.
  if (amui::IsLiveWindow(m_hWnd) && m_hWnd->wnd == this) {
    HWND h = m_hWnd;
    // The handle is cleared before destruction so nothing reached through this object during it
    // sees the window.
    m_hWnd = nullptr;
    h->wnd = nullptr;  // the window outlives no object: destroy it without calling back into this one
    ::DestroyWindow(h);
  }
}

// Unlike FromHandle this never makes a wrapper, and it returns null for a window known only
// through a temporary one, so reflection reaches only real objects.
CWnd* CWnd::FromHandlePermanent(HWND window) {
  if (!amui::IsLiveWindow(window)) {
    return nullptr;
  }
  return window->wnd != window->temporary.get() ? window->wnd : nullptr;
}

// The wrapper is owned by the window record and reused on later calls, so repeated calls give the
// same pointer until Attach replaces it.
CWnd* CWnd::FromHandle(HWND window) {
  if (!amui::IsLiveWindow(window)) {
    return nullptr;
  }
  if (window->wnd == nullptr) {
    window->temporary = std::make_unique<CWnd>();
    window->temporary->m_hWnd = window;
    window->wnd = window->temporary.get();
  }
  return window->wnd;
}

BOOL CWnd::Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  return CreateEx(0, className, windowName, style, rect, parent, id);
}

// Null names become empty strings and a null parent makes a window with no parent. The object is
// attached and PreSubclassWindow runs before WM_CREATE, so the object's own handlers see creation;
// a WM_CREATE result of -1 destroys the window and fails.
BOOL CWnd::CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect,
                    CWnd* parent, UINT id) {
  HWND h = amui::CreateRecord(className != nullptr ? className : L"", windowName != nullptr ? windowName : L"",
                              style, exStyle, rect, parent != nullptr ? parent->m_hWnd : nullptr,
                              static_cast<int>(id));
  Attach(h);
  PreSubclassWindow();
  if (amui::Send(h, WM_CREATE, 0, 0) == -1) {
    DestroyWindow();
    return FALSE;
  }
  return TRUE;
}

// Binding a real object deletes any temporary wrapper, so a pointer obtained earlier from
// FromHandle for this window no longer points at a live object.
BOOL CWnd::Attach(HWND window) {
  if (!amui::IsLiveWindow(window)) {
    return FALSE;
  }
  if (window->temporary) {
    window->temporary->m_hWnd = nullptr;  // the stand-in goes; the window stays
    window->temporary.reset();
  }
  window->wnd = this;
  m_hWnd = window;
  return TRUE;
}

// The record is unbound only when it still points at this object; the old handle is returned even
// when its window is gone.
HWND CWnd::Detach() {
  HWND h = m_hWnd;
  if (amui::IsLiveWindow(h) && h->wnd == this) {
    h->wnd = nullptr;
  }
  m_hWnd = nullptr;
  return h;
}

// After binding, the window's peer is asked to redraw so what is shown comes from the new object.
BOOL CWnd::SubclassWindow(HWND window) {
  if (!Attach(window)) {
    return FALSE;
  }
  PreSubclassWindow();
  amui::NotifyPeer(window, amui::Change::Redraw);
  return TRUE;
}

// The child is looked up by control id among the parent's windows; FALSE when there is no parent
// or no such child.
BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
  if (parent == nullptr) {
    return FALSE;
  }
  HWND h = ::GetDlgItem(parent->m_hWnd, static_cast<int>(id));
  return h != nullptr && SubclassWindow(h);
}

HWND CWnd::UnsubclassWindow() { return Detach(); }

// FALSE when this object has no window.
BOOL CWnd::DestroyWindow() { return m_hWnd != nullptr && ::DestroyWindow(m_hWnd); }

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
  return amui::Send(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
  return amui::Post(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::SendDlgItemMessage(int id, UINT message, WPARAM wParam, LPARAM lParam) const {
  return amui::Send(::GetDlgItem(m_hWnd, id), message, wParam, lParam);
}

// The message map is tried first; the window class's behaviour runs only when no entry takes the
// message or its handler declines.
LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (!OnWndMsg(message, wParam, lParam, &result)) {
    result = DefWindowProc(message, wParam, lParam);
  }
  return result;
}

// Commands and notifications go through OnCommand and OnNotify, which reflect to the sending
// control first; colour and draw-item messages are offered to the control named in them before the
// plain map lookup.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  LRESULT local = 0;
  if (result == nullptr) {
    result = &local;
  }
  if (message == WM_COMMAND) {
    // A handled command reports 1; an unhandled one falls back to the class behaviour in
    // WindowProc.
    if (OnCommand(wParam, lParam)) {
      *result = 1;
      return TRUE;
    }
    return FALSE;
  }
  if (message == WM_NOTIFY) {
    *result = 0;
    return OnNotify(wParam, lParam, result);
  }
  if (IsCtlColor(message)) {
    // For colour messages lParam is the control's handle; when the control does not take it, the
    // parent's own map entry is tried next.
    if (ReflectLastMsg(reinterpret_cast<HWND>(lParam), message, wParam, lParam, result)) {
      return TRUE;
    }
  }
  if (message == WM_DRAWITEM) {
    auto* item = reinterpret_cast<LPDRAWITEMSTRUCT>(lParam);
    if (item != nullptr && ReflectLastMsg(item->hwndItem, message, wParam, lParam, result)) {
      *result = TRUE;
      return TRUE;
    }
  }
  // Code and id 0 select plain message entries; Matches ignores both for them.
  const AFX_MSGMAP_ENTRY* entry = FindEntry(message, 0, 0);
  if (entry == nullptr) {
    return FALSE;
  }
  BOOL handled = TRUE;
  *result = CallEntry(entry, message, wParam, lParam, &handled);
  return handled;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  return amui::ClassProc(m_hWnd, message, wParam, lParam);
}

// Replays only the message now being dispatched and only when it is for this window; any other
// call returns 0, so an On* default called outside its own message does nothing.
LRESULT CWnd::Default() {
  const MSG* msg = amui::CurrentMessage();
  if (msg == nullptr || msg->hwnd != m_hWnd) {
    return 0;
  }
  return DefWindowProc(msg->message, msg->wParam, msg->lParam);
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

// A non-null lParam names the sending control, which gets the command reflected first; menu and
// accelerator commands carry none and go straight to the map.
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  UINT id = LOWORD(wParam);
  int code = HIWORD(wParam);
  HWND control = reinterpret_cast<HWND>(lParam);
  if (control != nullptr && ReflectLastMsg(control, WM_COMMAND, wParam, lParam, nullptr)) {
    return TRUE;
  }
  return OnCmdMsg(id, code, wParam, lParam);
}

// A null header is not handled. The sending control is offered the notification first, and its
// answer becomes the result.
BOOL CWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  auto* header = reinterpret_cast<NMHDR*>(lParam);
  if (header == nullptr) {
    return FALSE;
  }
  if (header->hwndFrom != nullptr && ReflectLastMsg(header->hwndFrom, WM_NOTIFY, wParam, lParam, result)) {
    return TRUE;
  }
  // Matched by the sender's control id, as the class library does: a tool tip (id 0) asking for a window
  // tool's text names the tool's window in idFrom.
  UINT id = amui::IsLiveWindow(header->hwndFrom) ? static_cast<UINT>(::GetDlgCtrlID(header->hwndFrom))
                                                 : static_cast<UINT>(header->idFrom);
  const AFX_MSGMAP_ENTRY* entry = FindEntry(WM_NOTIFY, header->code, id);
  if (entry == nullptr) {
    return FALSE;
  }
  BOOL handled = TRUE;
  LRESULT r = CallEntry(entry, WM_NOTIFY, wParam, lParam, &handled);
  if (result != nullptr) {
    *result = r;
  }
  return handled;
}

BOOL CWnd::ReflectLastMsg(HWND child, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  CWnd* wnd = FromHandlePermanent(child);
  if (wnd == nullptr) {
    return FALSE;
  }
  return wnd->OnChildNotify(message, wParam, lParam, result);
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  return ReflectChildNotify(message, wParam, lParam, result);
}

// Only commands, notifications and colour messages are reflected; any other message, WM_DRAWITEM
// included, returns FALSE here.
BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  UINT code = 0;
  if (message == WM_COMMAND) {
    code = HIWORD(wParam);
  } else if (message == WM_NOTIFY) {
    // lParam must be a valid header; OnNotify checks for null before reflecting.
    code = reinterpret_cast<NMHDR*>(lParam)->code;
  } else if (!IsCtlColor(message)) {
    return FALSE;
  }
  // Reflected entries are found by code alone, so the id is 0.
  const AFX_MSGMAP_ENTRY* entry = FindEntry(WM_REFLECT_BASE + message, code, 0);
  if (entry == nullptr) {
    return FALSE;
  }
  BOOL handled = TRUE;
  LRESULT r = CallEntry(entry, WM_REFLECT_BASE + message, wParam, lParam, &handled);
  if (result != nullptr) {
    *result = r;
  }
  return handled;
}

// Window state

void CWnd::SetWindowText(LPCTSTR text) { SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text != nullptr ? text : L"")); }

// Returns the character count WM_GETTEXT reports.
int CWnd::GetWindowText(LPTSTR buffer, int max) const {
  return static_cast<int>(SendMessage(WM_GETTEXT, static_cast<WPARAM>(max), reinterpret_cast<LPARAM>(buffer)));
}

// The buffer holds the length plus a terminator and is cut back to the count actually copied, a
// negative count giving an empty text; e.g. length 5 gives a 6-slot buffer and, when 5 is copied,
// a 5-character text.
void CWnd::GetWindowText(CString& text) const {
  int length = GetWindowTextLength();
  std::wstring buffer(static_cast<size_t>(length) + 1, L'\0');
  int got = GetWindowText(buffer.data(), length + 1);
  buffer.resize(static_cast<size_t>(std::max(got, 0)));
  text = CString(buffer);
}

int CWnd::GetWindowTextLength() const { return static_cast<int>(SendMessage(WM_GETTEXTLENGTH)); }

BOOL CWnd::EnableWindow(BOOL enable) { return ::EnableWindow(m_hWnd, enable); }
BOOL CWnd::IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }

// Returns the previous visibility. Any command but SW_HIDE shows; WM_SHOWWINDOW and the peer
// notice go out only when visibility really changes, and hiding the focused window moves focus
// within its parent.
BOOL CWnd::ShowWindow(int cmd) {
  if (!amui::IsLiveWindow(m_hWnd)) {
    return FALSE;
  }
  BOOL wasVisible = (m_hWnd->style & WS_VISIBLE) != 0;
  bool show = cmd != SW_HIDE;
  if (show != static_cast<bool>(wasVisible)) {
    m_hWnd->style = show ? (m_hWnd->style | WS_VISIBLE) : (m_hWnd->style & ~WS_VISIBLE);
    SendMessage(WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    amui::NotifyPeer(m_hWnd, amui::Change::Visible);
    if (!show && amui::GetFocusWindow() == m_hWnd) {
      amui::MoveFocus(m_hWnd->parent, false);
    }
  }
  return wasVisible;
}

BOOL CWnd::IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
// A dead window reports no style bits.
DWORD CWnd::GetStyle() const { return amui::IsLiveWindow(m_hWnd) ? m_hWnd->style : 0; }
DWORD CWnd::GetExStyle() const { return amui::IsLiveWindow(m_hWnd) ? m_hWnd->exStyle : 0; }

// The third argument is ignored. FALSE when nothing changes; e.g. removing and adding the same bit
// leaves the style as it was and returns FALSE.
BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT) {
  if (!amui::IsLiveWindow(m_hWnd)) {
    return FALSE;
  }
  DWORD style = (m_hWnd->style & ~remove) | add;
  if (style == m_hWnd->style) {
    return FALSE;
  }
  m_hWnd->style = style;
  amui::NotifyPeer(m_hWnd, amui::Change::Style);
  return TRUE;
}

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT) {
  if (!amui::IsLiveWindow(m_hWnd)) {
    return FALSE;
  }
  DWORD style = (m_hWnd->exStyle & ~remove) | add;
  if (style == m_hWnd->exStyle) {
    return FALSE;
  }
  m_hWnd->exStyle = style;
  amui::NotifyPeer(m_hWnd, amui::Change::Style);
  return TRUE;
}

int CWnd::GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }

// Returns the previous id, or 0 for a dead window.
int CWnd::SetDlgCtrlID(int id) {
  if (!amui::IsLiveWindow(m_hWnd)) {
    return 0;
  }
  return std::exchange(m_hWnd->id, id);
}

CWnd* CWnd::GetParent() const { return FromHandle(::GetParent(m_hWnd)); }

// A window with no owner reports its parent.
CWnd* CWnd::GetOwner() const {
  if (!amui::IsLiveWindow(m_hWnd)) {
    return nullptr;
  }
  return FromHandle(m_hWnd->owner != nullptr ? m_hWnd->owner : m_hWnd->parent);
}

void CWnd::SetOwner(CWnd* owner) {
  if (amui::IsLiveWindow(m_hWnd)) m_hWnd->owner = owner != nullptr ? owner->m_hWnd : nullptr;
}

// Climbs only while the window has WS_CHILD, so a popup with a parent ends the walk at itself.
CWnd* CWnd::GetTopLevelParent() const {
  if (!amui::IsLiveWindow(m_hWnd)) {
    return nullptr;
  }
  HWND h = m_hWnd;
  while (h->parent != nullptr && (h->style & WS_CHILD)) {
    h = h->parent;
  }
  return FromHandle(h);
}

CWnd* CWnd::GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }
void CWnd::GetDlgItem(int id, HWND* window) const { *window = ::GetDlgItem(m_hWnd, id); }

// Walks the parent's children in list order from the given control, wrapping at either end; an
// unknown or null control starts at index 0. Only visible, enabled tab stops qualify, and after a
// full circle the control itself can be returned.
CWnd* CWnd::GetNextDlgTabItem(CWnd* control, BOOL previous) const {
  if (!amui::IsLiveWindow(m_hWnd) || m_hWnd->children.empty()) {
    return nullptr;
  }
  auto& list = m_hWnd->children;
  int n = static_cast<int>(list.size());
  int start = 0;
  if (control != nullptr) {
    auto it = std::find(list.begin(), list.end(), control->m_hWnd);
    start = it == list.end() ? 0 : static_cast<int>(it - list.begin());
  }
  for (int step = 1; step <= n; ++step) {
    // Adding n before the second modulo keeps the index non-negative; e.g. n=4, start=0, previous:
    // (-1 % 4 + 4) % 4 = 3.
    int i = ((start + (previous ? -step : step)) % n + n) % n;
    HWND h = list[static_cast<size_t>(i)];
    if ((h->style & WS_TABSTOP) && (h->style & WS_VISIBLE) && !(h->style & WS_DISABLED)) {
      return FromHandle(h);
    }
  }
  return nullptr;
}

// Child and owner are answered for any window; the sibling commands need a parent and give null
// for a window without one.
CWnd* CWnd::GetWindow(UINT cmd) const {
  if (!amui::IsLiveWindow(m_hWnd)) {
    return nullptr;
  }
  enum { GW_HWNDFIRST = 0, GW_HWNDLAST = 1, GW_HWNDNEXT = 2, GW_HWNDPREV = 3, GW_OWNER = 4, GW_CHILD = 5 };
  if (cmd == GW_CHILD) {
    return m_hWnd->children.empty() ? nullptr : FromHandle(m_hWnd->children.front());
  }
  if (cmd == GW_OWNER) {
    return FromHandle(m_hWnd->owner);
  }
  if (m_hWnd->parent == nullptr) {
    return nullptr;
  }
  auto& list = m_hWnd->parent->children;
  auto it = std::find(list.begin(), list.end(), m_hWnd);
  switch (cmd) {
    case GW_HWNDFIRST: return FromHandle(list.front());
    case GW_HWNDLAST: return FromHandle(list.back());
    case GW_HWNDNEXT: return it + 1 < list.end() ? FromHandle(*(it + 1)) : nullptr;
    case GW_HWNDPREV: return it != list.begin() ? FromHandle(*(it - 1)) : nullptr;
    default: return nullptr;
  }
}

BOOL CWnd::IsChild(const CWnd* window) const { return window != nullptr && ::IsChild(m_hWnd, window->m_hWnd); }
BOOL CWnd::IsWindowPtr() const { return ::IsWindow(m_hWnd); }

// Geometry

void CWnd::GetClientRect(LPRECT rect) const { ::GetClientRect(m_hWnd, rect); }
void CWnd::GetWindowRect(LPRECT rect) const { ::GetWindowRect(m_hWnd, rect); }
void CWnd::ClientToScreen(LPPOINT point) const { ::ClientToScreen(m_hWnd, point); }
void CWnd::ScreenToClient(LPPOINT point) const { ::ScreenToClient(m_hWnd, point); }

void CWnd::ClientToScreen(LPRECT rect) const {
  ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(&rect->left));
  ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(&rect->right));
}

void CWnd::ScreenToClient(LPRECT rect) const {
  ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(&rect->left));
  ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(&rect->right));
}

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL) {
  SetWindowPos(nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWnd::MoveWindow(LPCRECT rect, BOOL repaint) {
  MoveWindow(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, repaint);
}

// The insert-after window is ignored. Right and bottom are rebuilt from the left and top, so
// SWP_NOMOVE keeps the corner and SWP_NOSIZE keeps the size; e.g. (10,10,110,60) with NOMOVE and
// 200 by 50 becomes (10,10,210,60).
BOOL CWnd::SetWindowPos(const CWnd*, int x, int y, int cx, int cy, UINT flags) {
  if (!amui::IsLiveWindow(m_hWnd)) {
    return FALSE;
  }
  RECT& r = m_hWnd->rect;
  int width = r.right - r.left;
  int height = r.bottom - r.top;
  if (!(flags & SWP_NOMOVE)) {
    r.left = x;
    r.top = y;
  }
  if (!(flags & SWP_NOSIZE)) {
    width = cx;
    height = cy;
  }
  r.right = r.left + width;
  r.bottom = r.top + height;
  amui::NotifyPeer(m_hWnd, amui::Change::Rect);
  if (flags & SWP_SHOWWINDOW) {
    ShowWindow(SW_SHOW);
  } else if (flags & SWP_HIDEWINDOW) {
    ShowWindow(SW_HIDE);
  }
  if (flags & SWP_FRAMECHANGED) {
    amui::NotifyPeer(m_hWnd, amui::Change::Style);
  }
  // WM_SIZE follows every sizing call, even one that leaves the size as it was.
  if (!(flags & SWP_NOSIZE)) {
    SendMessage(WM_SIZE, 0, MAKELPARAM(width, height));
  }
  return TRUE;
}

// The window is not moved; the peer is only told its rectangle may have changed.
void CWnd::CenterWindow(CWnd*) { amui::NotifyPeer(m_hWnd, amui::Change::Rect); }

BOOL CWnd::EnableToolTips(BOOL enable) {
  amui::EnableWindowToolTips(m_hWnd, enable != FALSE);
  return TRUE;
}

// Painting

void CWnd::Invalidate(BOOL erase) { ::InvalidateRect(m_hWnd, nullptr, erase); }
void CWnd::InvalidateRect(LPCRECT rect, BOOL erase) { ::InvalidateRect(m_hWnd, rect, erase); }

void CWnd::UpdateWindow() {
  if (amui::IsLiveWindow(m_hWnd) && m_hWnd->peer != nullptr) {
    m_hWnd->peer->Update();
  }
}

// The area and flags are ignored: the whole window is invalidated and updated at once.
BOOL CWnd::RedrawWindow(LPCRECT, void*, UINT) {
  Invalidate(TRUE);
  UpdateWindow();
  return TRUE;
}

// Each call allocates a new context that only ReleaseDC frees, so the two must be paired.
CDC* CWnd::GetDC() { return new CClientDC(this); }

int CWnd::ReleaseDC(CDC* dc) {
  delete dc;
  return 1;
}

void CWnd::SetFont(CFont* font, BOOL redraw) {
  SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font != nullptr ? font->m_hObject : nullptr), redraw);
}

CFont* CWnd::GetFont() const { return CFont::FromHandle(reinterpret_cast<HFONT>(SendMessage(WM_GETFONT))); }

HICON CWnd::SetIcon(HICON icon, BOOL bigIcon) {
  return reinterpret_cast<HICON>(
      SendMessage(WM_SETICON, bigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
}

HICON CWnd::GetIcon(BOOL bigIcon) const {
  return reinterpret_cast<HICON>(SendMessage(WM_GETICON, bigIcon ? ICON_BIG : ICON_SMALL));
}

// Focus and input

CWnd* CWnd::SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
CWnd* CWnd::GetFocus() { return FromHandle(::GetFocus()); }
CWnd* CWnd::SetCapture() { return FromHandle(::SetCapture(m_hWnd)); }
CWnd* CWnd::GetCapture() { return FromHandle(::GetCapture()); }
CWnd* CWnd::GetActiveWindow() { return FromHandle(::GetActiveWindow()); }
CWnd* CWnd::WindowFromPoint(POINT point) { return FromHandle(::WindowFromPoint(point)); }

// The interval is recorded per id, so a second call with the same id replaces the first. Returns
// the id, or 0 for a dead window; an id of 0 therefore returns the same value as failure.
UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse, void*) {
  if (!amui::IsLiveWindow(m_hWnd)) {
    return 0;
  }
  m_hWnd->timers[id] = elapse;
  if (amui::WindowSystem* system = amui::GetWindowSystem()) {
    system->StartTimer(m_hWnd, id, elapse);
  }
  return id;
}

// FALSE for a dead window or an id with no running timer.
BOOL CWnd::KillTimer(UINT_PTR id) {
  if (!amui::IsLiveWindow(m_hWnd) || m_hWnd->timers.erase(id) == 0) {
    return FALSE;
  }
  if (amui::WindowSystem* system = amui::GetWindowSystem()) {
    system->StopTimer(m_hWnd, id);
  }
  return TRUE;
}

// Dialog items

void CWnd::SetDlgItemText(int id, LPCTSTR text) {
  // A missing item is ignored without error.
  if (CWnd* item = GetDlgItem(id)) {
    item->SetWindowText(text);
  }
}

// The text is emptied first, so a missing item gives an empty text and 0.
int CWnd::GetDlgItemText(int id, CString& text) const {
  text.Empty();
  if (CWnd* item = GetDlgItem(id)) {
    item->GetWindowText(text);
  }
  return text.GetLength();
}

void CWnd::SetDlgItemInt(int id, UINT value, BOOL signedValue) {
  CString text;
  if (signedValue) {
    // The value is reinterpreted as signed; e.g. 0xFFFFFFFF is written as -1.
    text.Format(L"%d", static_cast<int>(value));
  } else {
    text.Format(L"%u", value);
  }
  SetDlgItemText(id, text);
}

// After trimming, the whole text must parse. Unsigned mode refuses a leading '-', which wcstoull
// would wrap, and values outside the 32-bit range: e.g. "42 " gives 42, "4x" stops at 'x' and
// fails, "4294967296" exceeds UINT32_MAX and fails. Failure returns 0.
UINT CWnd::GetDlgItemInt(int id, BOOL* translated, BOOL signedValue) const {
  CString text;
  GetDlgItemText(id, text);
  text.Trim();
  const wchar_t* s = text.GetString();
  wchar_t* end = nullptr;
  long long value = signedValue ? std::wcstoll(s, &end, 10) : static_cast<long long>(std::wcstoull(s, &end, 10));
  bool ok = !text.IsEmpty() && end != nullptr && *end == L'\0' && (signedValue || text[0] != L'-') &&
            (signedValue ? (value >= INT32_MIN && value <= INT32_MAX) : (value >= 0 && value <= UINT32_MAX));
  if (translated != nullptr) {
    *translated = ok;
  }
  return ok ? static_cast<UINT>(value) : 0;
}

void CWnd::CheckDlgButton(int id, UINT check) { SendDlgItemMessage(id, BM_SETCHECK, check, 0); }
UINT CWnd::IsDlgButtonChecked(int id) const { return static_cast<UINT>(SendDlgItemMessage(id, BM_GETCHECK)); }

// Every id in the range is set, only the matching one checked; a check id outside the range clears
// them all.
void CWnd::CheckRadioButton(int first, int last, int check) {
  for (int id = first; id <= last; ++id) {
    CheckDlgButton(id, id == check ? BST_CHECKED : BST_UNCHECKED);
  }
}

// Returns the lowest checked id, or 0 when none is checked.
int CWnd::GetCheckedRadioButton(int first, int last) const {
  for (int id = first; id <= last; ++id) {
    if (IsDlgButtonChecked(id) == BST_CHECKED) {
      return id;
    }
  }
  return 0;
}

// Data exchange

namespace {
// Thrown by CDataExchange::Fail to unwind DoDataExchange; UpdateData catches it and returns FALSE.
struct DataExchangeFailed {};
}  // namespace

CDataExchange::CDataExchange(CWnd* dialog, BOOL saveAndValidate)
    : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}

// Remembers the control so Fail can send focus back to it.
HWND CDataExchange::PrepareCtrl(int id) {
  HWND h = ::GetDlgItem(m_pDlgWnd->m_hWnd, id);
  m_hWndLastControl = h;
  m_bEditLastControl = FALSE;
  m_idLastControl = static_cast<UINT>(id);
  return h;
}

HWND CDataExchange::PrepareEditCtrl(int id) {
  HWND h = PrepareCtrl(id);
  m_bEditLastControl = TRUE;
  return h;
}

// When loading controls the failure only unwinds; when saving it first focuses the last control
// and, for an edit control, selects all its text.
void CDataExchange::Fail() {
  if (!m_bSaveAndValidate) {
    throw DataExchangeFailed{};
  }
  if (m_hWndLastControl != nullptr) {
    ::SetFocus(m_hWndLastControl);
    if (m_bEditLastControl) {
      amui::Send(m_hWndLastControl, EM_SETSEL, 0, static_cast<LPARAM>(-1));
    }
  }
  throw DataExchangeFailed{};
}

// TRUE when DoDataExchange ran to its end, FALSE when Fail stopped it.
BOOL CWnd::UpdateData(BOOL saveAndValidate) {
  CDataExchange dx(this, saveAndValidate);
  try {
    DoDataExchange(&dx);
  } catch (const DataExchangeFailed&) {
    return FALSE;
  }
  return TRUE;
}

void CWnd::DoDataExchange(CDataExchange*) {}

// A null caption falls back to the application's name.
int CWnd::MessageBox(LPCTSTR text, LPCTSTR caption, UINT type) {
  return ::MessageBoxW(m_hWnd, text, caption != nullptr ? caption : AfxGetAppName(), type);
}

// Default handlers: each runs the window class's behaviour for the message being dispatched.

int CWnd::OnCreate(void*) { return static_cast<int>(Default()); }
void CWnd::OnDestroy() { Default(); }
void CWnd::OnClose() { Default(); }
void CWnd::OnPaint() { Default(); }
BOOL CWnd::OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
BOOL CWnd::OnMouseWheel(UINT, short, CPoint) { return static_cast<BOOL>(Default()); }
void CWnd::OnCaptureChanged(CWnd*) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnRButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnMouseHover(UINT, CPoint) { Default(); }
void CWnd::OnMouseLeave() { Default(); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
void CWnd::OnSetFocus(CWnd*) { Default(); }
void CWnd::OnKillFocus(CWnd*) { Default(); }
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) { return static_cast<BOOL>(Default()); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnSysColorChange() { Default(); }
void CWnd::OnSettingChange(UINT, LPCWSTR) { Default(); }
void CWnd::OnActivate(UINT, CWnd*, BOOL) { Default(); }
void CWnd::OnEnable(BOOL) { Default(); }
void CWnd::OnCancelMode() { Default(); }
UINT CWnd::OnGetDlgCode() { return static_cast<UINT>(Default()); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
BOOL CWnd::OnHelpInfo(HELPINFO*) { return static_cast<BOOL>(Default()); }
void CWnd::OnContextMenu(CWnd*, CPoint) { Default(); }
void CWnd::OnDrawItem(int, LPDRAWITEMSTRUCT) { Default(); }
void CWnd::OnHScroll(UINT, UINT, CWnd*) { Default(); }
void CWnd::OnVScroll(UINT, UINT, CWnd*) { Default(); }
// The brush is whatever the class behaviour returns, or null when this is not the message being
// dispatched.
HBRUSH CWnd::OnCtlColor(CDC*, CWnd*, UINT) { return reinterpret_cast<HBRUSH>(Default()); }
