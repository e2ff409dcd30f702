// Sending and posting messages, the message being dispatched, focus, and user input fed in by a window
// system (or by a test without a display).
#include <deque>
#include <vector>

#include "platform/ui/AfxWin.h"
#include "platform/ui/CToolTipCtrl.h"
#include "platform/ui/WindowClasses.h"

namespace amui {
namespace {

// Messages being dispatched on this thread, innermost last. Send pushes one before calling the
// window procedure and pops it on return, so nested sends stack up and CurrentMessage sees the
// deepest.
std::vector<MSG>& CurrentStack() {
  static thread_local std::vector<MSG> stack;
  return stack;
}

// Posted messages, shared by every thread because the queue is not thread_local.
// DeliverPostedMessages consumes them in the order they were posted.
std::deque<MSG>& PostedQueue() {
  static std::deque<MSG> queue;
  return queue;
}

// The focused window as last set. It may name a window that has since died, so readers go through
// GetFocusWindow, which checks liveness.
HWND g_focus = nullptr;

// The first loop climbs through child windows until it reaches a "#32770" dialog or a window that
// is not a child. The second loop keeps climbing past child dialogs, so a page nested in another
// dialog resolves to the outer top-level one. Example: edit → page (#32770, child) → sheet (not a
// child) gives the sheet.
HWND DialogOf(HWND window) {
  HWND h = window;
  while (IsLiveWindow(h) && h->parent != nullptr && (h->style & WS_CHILD) && h->className != L"#32770") {
    h = h->parent;
  }
  // A child page (a dialog inside a dialog) hands its keys to the top-level dialog.
  while (IsLiveWindow(h) && h->parent != nullptr && (h->style & WS_CHILD)) {
    h = h->parent;
  }
  return h;
}

bool IsPushButton(HWND h) {
  if (!IsLiveWindow(h) || h->className != L"Button") {
    return false;
  }
  // BS_TYPEMASK isolates the button type, so check boxes, radio buttons and group boxes of the
  // same class are not taken for push buttons. Owner-drawn buttons count as push buttons.
  DWORD type = h->style & BS_TYPEMASK;
  return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_OWNERDRAW;
}

// Return and Escape as the dialog manager handles them.
bool DialogKey(HWND focus, UINT key) {
  HWND dialog = DialogOf(focus);
  if (!IsLiveWindow(dialog)) {
    return false;
  }
  // Escape always sends IDCANCEL as BN_CLICKED to the dialog, even when there is no cancel button;
  // lParam is then whatever GetDlgItem returned.
  if (key == VK_ESCAPE) {
    HWND cancel = ::GetDlgItem(dialog, IDCANCEL);
    Send(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
    return true;
  }
  if (key == VK_RETURN) {
    // Return on a focused push button clicks that button rather than the dialog's default one.
    if (IsPushButton(focus)) {
      InputClick(focus);
      return true;
    }
    int id = dialog->defaultId;
    HWND button = ::GetDlgItem(dialog, id);
    // A hidden or disabled default button swallows Return: the key counts as handled, but no
    // command goes out. When no button has the default id, the command is still sent with that id.
    if (button != nullptr && (!(button->style & WS_VISIBLE) || (button->style & WS_DISABLED))) {
      return true;
    }
    Send(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
    return true;
  }
  return false;
}

}  // namespace

LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  CWnd* wnd = CWnd::FromHandle(window);
  if (wnd == nullptr) {
    return 0;
  }
  // The Pop guard's destructor removes the entry however WindowProc leaves, so the stack stays
  // balanced. A handle without a CWnd gets 0 and pushes nothing.
  CurrentStack().push_back(MSG{window, message, wParam, lParam, 0, {0, 0}});
  struct Pop {
    ~Pop() { CurrentStack().pop_back(); }
  } pop;
  return wnd->WindowProc(message, wParam, lParam);
}

// The pointer aims into the stack, so it is only good until the next Send starts or returns.
const MSG* CurrentMessage() { return CurrentStack().empty() ? nullptr : &CurrentStack().back(); }

bool Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // A null window is accepted. A non-null one must be live now and is checked again at delivery.
  if (window != nullptr && !IsLiveWindow(window)) {
    return false;
  }
  PostedQueue().push_back(MSG{window, message, wParam, lParam, 0, {0, 0}});
  // Asks the window system to schedule a delivery round. Without one, messages wait until
  // DeliverPostedMessages is called some other way.
  if (WindowSystem* system = GetWindowSystem()) {
    system->KickPostedMessages();
  }
  return true;
}

int DeliverPostedMessages() {
  int delivered = 0;
  // Only what was queued before this call: messages posted by handlers wait for the next round.
  size_t count = PostedQueue().size();
  for (size_t i = 0; i < count && !PostedQueue().empty(); ++i) {
    MSG msg = PostedQueue().front();
    PostedQueue().pop_front();
    if (IsLiveWindow(msg.hwnd)) {
      Send(msg.hwnd, msg.message, msg.wParam, msg.lParam);
      ++delivered;
    }
  }
  return delivered;
}

HWND GetFocusWindow() { return IsLiveWindow(g_focus) ? g_focus : nullptr; }

void ForgetFocus(HWND window) {
  if (g_focus == window) {
    g_focus = nullptr;
  }
}

// A null window clears the focus. g_focus changes before WM_KILLFOCUS so the old window already
// sees the new focus. If that handler moves the focus again, the g_focus check skips the stale
// WM_SETFOCUS. fromPeer marks a change that came from the display, so it is not echoed back to the
// peer.
void MoveFocus(HWND window, bool fromPeer) {
  if (window != nullptr && !IsLiveWindow(window)) {
    return;
  }
  HWND old = GetFocusWindow();
  if (old == window) {
    return;
  }
  g_focus = window;
  if (old != nullptr) {
    Send(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
  }
  if (window != nullptr && g_focus == window) {
    Send(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    if (!fromPeer) {
      NotifyPeer(window, Change::Focus);
    }
  }
}

void NotifyParentCommand(HWND control, UINT code) {
  if (!IsLiveWindow(control) || control->parent == nullptr) {
    return;
  }
  // The control id goes in the low word, the code in the high word, and the control handle in
  // lParam. Dead or parentless controls are ignored.
  Send(control->parent, WM_COMMAND, MAKEWPARAM(control->id, code), reinterpret_cast<LPARAM>(control));
}

LRESULT NotifyParent(HWND control, NMHDR* header) {
  if (!IsLiveWindow(control) || control->parent == nullptr) {
    return 0;
  }
  // Fills the sender fields so callers set only the code. The parent's reply is returned.
  header->hwndFrom = control;
  header->idFrom = static_cast<UINT_PTR>(control->id);
  return Send(control->parent, WM_NOTIFY, static_cast<WPARAM>(control->id), reinterpret_cast<LPARAM>(header));
}

void InputClick(HWND control) {
  if (IsLiveWindow(control)) {
    Send(control, BM_CLICK, 0, 0);
  }
}

void InputText(HWND control, const std::wstring& text) {
  if (!IsLiveWindow(control)) {
    return;
  }
  // Simulates typing: the text is replaced outright, the peer is updated, then the parent gets
  // CBN_EDITCHANGE for combos or EN_CHANGE otherwise.
  control->text = text;
  NotifyPeer(control, Change::Text);
  NotifyParentCommand(control, control->className == L"ComboBox" ? CBN_EDITCHANGE : EN_CHANGE);
}

void InputComboSelect(HWND control, int index) {
  if (!IsLiveWindow(control)) {
    return;
  }
  Send(control, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  // Records a choice made while the list is open, so the later close reports CBN_SELENDOK rather
  // than CBN_SELENDCANCEL.
  if (control->dropped) control->choseWhileDropped = true;
  NotifyParentCommand(control, CBN_SELCHANGE);
}

void InputComboDropped(HWND control, bool down) {
  // A report of the state the control already has is ignored, so the parent never gets duplicate
  // dropdown or close-up notifications.
  if (!IsLiveWindow(control) || control->dropped == down) return;
  control->dropped = down;
  if (down) {
    control->choseWhileDropped = false;
    NotifyParentCommand(control, CBN_DROPDOWN);
    return;
  }
  // Closed: with the item chosen meanwhile, or without a choice (Escape, a click elsewhere).
  NotifyParentCommand(control, control->choseWhileDropped ? CBN_SELENDOK : CBN_SELENDCANCEL);
  control->choseWhileDropped = false;
  // The SELENDOK/SELENDCANCEL handler may destroy the combo, hence the recheck before CBN_CLOSEUP.
  if (IsLiveWindow(control)) NotifyParentCommand(control, CBN_CLOSEUP);
}

// Returns true when the key was consumed here; false leaves it to the display. The order is
// PreTranslateMessage on the focus and each ancestor, then non-keydown messages, F1, controls
// wanting all keys, Tab, Return/Escape, then plain delivery. With nativeControl the display's own
// widget handles the key, so nothing is sent and false is returned.
bool InputKey(HWND focus, UINT message, UINT virtualKey, bool nativeControl) {
  if (!IsLiveWindow(focus)) {
    return false;
  }
  // Key state is recorded before any handler runs, so handlers querying it see this key.
  if (message == WM_KEYDOWN || message == WM_KEYUP) NoteKeyState(virtualKey, message == WM_KEYDOWN);
  MSG msg{focus, message, virtualKey, 1, 0, {0, 0}};
  for (HWND h = focus; IsLiveWindow(h); h = h->parent) {
    CWnd* wnd = CWnd::FromHandlePermanent(h);
    if (wnd != nullptr && wnd->PreTranslateMessage(&msg)) {
      return true;
    }
    // If a filter destroyed the focus window, the key counts as consumed and nothing further
    // happens.
    if (!IsLiveWindow(focus)) {
      return true;
    }
  }
  if (message != WM_KEYDOWN) {
    if (!nativeControl) {
      Send(focus, message, virtualKey, 1);
    }
    return !nativeControl;
  }
  if (virtualKey == VK_F1) {
    // F1 always sends WM_HELP with the focus control's id and handle, and is always consumed.
    HELPINFO info{sizeof(HELPINFO), HELPINFO_WINDOW, focus->id, focus, 0, {0, 0}};
    Send(focus, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
    return true;
  }
  // The control is asked whether it wants this key; lParam points at the key message.
  UINT code = static_cast<UINT>(Send(focus, WM_GETDLGCODE, virtualKey, reinterpret_cast<LPARAM>(&msg)));
  if (code & DLGC_WANTALLKEYS) {
    if (!nativeControl) {
      Send(focus, WM_KEYDOWN, virtualKey, 1);
    }
    return !nativeControl;
  }
  if (virtualKey == VK_TAB) {
    return false;  // the display moves the focus
  }
  if (virtualKey == VK_RETURN || virtualKey == VK_ESCAPE) {
    return DialogKey(focus, virtualKey);
  }
  if (!nativeControl) {
    Send(focus, WM_KEYDOWN, virtualKey, 1);
    return true;
  }
  return false;
}

void InputChar(HWND focus, UINT ch) {
  if (IsLiveWindow(focus)) {
    Send(focus, WM_CHAR, ch, 1);
  }
}

namespace {
bool g_passedToNative = false;
}  // namespace

// A control's key handler calls this to say it did not use the key. InputNativeKey or InputSysChar
// then return false, so the display handles the key.
void PassKeyToNative() { g_passedToNative = true; }

bool InputNativeKey(HWND control, UINT message, UINT key) {
  if (!IsLiveWindow(control)) return false;
  if (message == WM_KEYDOWN || message == WM_KEYUP) NoteKeyState(key, message == WM_KEYDOWN);
  // Up/Down in the edit part of a combo reaches the control even without DLGC_WANTALLKEYS, so the
  // selection can step.
  const bool comboStep = message == WM_KEYDOWN && (key == VK_UP || key == VK_DOWN) && ComboOfEditPart(control);
  if (!comboStep && !(Send(control, WM_GETDLGCODE, key, 0) & DLGC_WANTALLKEYS)) return false;
  // The flag is saved and restored around the send so a nested call inside the handler cannot
  // clobber it. A control destroyed while handling counts as having kept the key.
  bool outer = g_passedToNative;
  g_passedToNative = false;
  Send(control, message, key, 1);
  bool kept = !g_passedToNative || !IsLiveWindow(control);
  g_passedToNative = outer;
  return kept;
}

bool InputSysChar(HWND focus, UINT ch) {
  // Delivers Alt+character keys; true unless a handler called PassKeyToNative.
  if (!IsLiveWindow(focus)) return false;
  bool outer = g_passedToNative;
  g_passedToNative = false;
  Send(focus, WM_SYSCHAR, ch, 1 | (1 << 29));  // bit 29: Alt held
  bool kept = !g_passedToNative || !IsLiveWindow(focus);
  g_passedToNative = outer;
  return kept;
}

void InputMouse(HWND window, UINT message, POINT client, UINT keys) {
  if (!IsLiveWindow(window)) {
    return;
  }
  // The tooltip sees the event first, in the original window's coordinates. It may destroy that
  // window, hence the recheck.
  ToolTipPointer(window, message, client);
  if (!IsLiveWindow(window)) {
    return;
  }
  // A window holding the capture gets the pointer wherever it is.
  HWND capture = ::GetCapture();
  if (capture != nullptr && capture != window) {
    // The point is converted through screen coordinates into the capture window's client space.
    // Example: (10,10) in a window whose client area is at screen (100,100), with capture at
    // (50,50), gives (60,60).
    ClientToScreen(window, &client);
    ScreenToClient(capture, &client);
    window = capture;
  }
  if (message == WM_MOUSEMOVE && IsLiveWindow(window)) {
    // WM_SETCURSOR precedes every move so the target can pick its cursor. The mouse message then
    // carries the key flags in wParam and x/y in the low/high words of lParam.
    Send(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  }
  if (IsLiveWindow(window)) {
    Send(window, message, keys, MAKELPARAM(client.x, client.y));
  }
}

}  // namespace amui
