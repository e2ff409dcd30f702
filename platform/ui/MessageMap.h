// Message maps: each window class lists the messages it handles; dispatch walks the maps from the most
// derived class to its bases. An entry holds a small thunk that unpacks the message parameters and calls the
// handler with the class library's signature, so handlers keep the names and arguments the system's code uses.
#pragma once

#include "platform/afx/CObject.h"
#include "platform/ui/UiConstants.h"

class CCmdTarget;
class CCmdUI;
class CWnd;
class CDC;

// Calls a handler; *handled is left TRUE unless the handler declines (the _EX forms returning FALSE).
typedef LRESULT (*AFX_PMSG)(CCmdTarget* target, UINT message, WPARAM wParam, LPARAM lParam, BOOL* handled);

struct AFX_MSGMAP_ENTRY {
  UINT nMessage;             // window message; WM_COMMAND/WM_NOTIFY (and their reflections) use code and ids
  UINT nCode;                // notification code
  UINT nID;                  // first control id
  UINT nLastID;              // last control id of a range
  const UINT* pRegistered;   // ON_REGISTERED_MESSAGE: the variable holding the registered number
  AFX_PMSG pfn;
};

struct AFX_MSGMAP {
  const AFX_MSGMAP* (*pfnGetBaseMap)();
  const AFX_MSGMAP_ENTRY* lpEntries;
};

// The handler thunks need the window classes complete; they live in the .cpp files that define the maps.
namespace amui {
CWnd* WndFromParam(WPARAM handle);
CWnd* WndFromLParam(LPARAM handle);
CDC* DcFromParam(WPARAM handle);
}  // namespace amui

#define DECLARE_MESSAGE_MAP()                        \
 protected:                                          \
  static const AFX_MSGMAP* GetThisMessageMap();      \
  const AFX_MSGMAP* GetMessageMap() const override;  \
                                                     \
 private:

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                   \
  const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
  const AFX_MSGMAP* theClass::GetThisMessageMap() {                              \
    using ThisClass [[maybe_unused]] = theClass;                                 \
    using TheBaseClass = baseClass;                                              \
    static const AFX_MSGMAP_ENTRY _messageEntries[] = {
#define END_MESSAGE_MAP()                                                            \
  { 0, 0, 0, 0, nullptr, nullptr }                                                   \
  }                                                                                  \
  ;                                                                                  \
  static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]}; \
  return &messageMap;                                                                \
  }

#define AFX_THUNK(body) \
  +[](CCmdTarget* t_, [[maybe_unused]] UINT m_, [[maybe_unused]] WPARAM w_, [[maybe_unused]] LPARAM l_, \
      [[maybe_unused]] BOOL* h_) -> LRESULT { [[maybe_unused]] ThisClass* p_ = static_cast<ThisClass*>(t_); body }
#define AFX_MSG_ENTRY(msg, body) {msg, 0, 0, 0, nullptr, AFX_THUNK(body)},

// Window messages
#define ON_WM_CREATE() AFX_MSG_ENTRY(WM_CREATE, return p_->OnCreate(reinterpret_cast<void*>(l_));)
#define ON_WM_DESTROY() AFX_MSG_ENTRY(WM_DESTROY, p_->OnDestroy(); return 0;)
#define ON_WM_CLOSE() AFX_MSG_ENTRY(WM_CLOSE, p_->OnClose(); return 0;)
#define ON_WM_PAINT() AFX_MSG_ENTRY(WM_PAINT, p_->OnPaint(); return 0;)
#define ON_WM_ERASEBKGND() AFX_MSG_ENTRY(WM_ERASEBKGND, return p_->OnEraseBkgnd(amui::DcFromParam(w_));)
#define ON_WM_TIMER() AFX_MSG_ENTRY(WM_TIMER, p_->OnTimer(static_cast<UINT_PTR>(w_)); return 0;)
#define AFX_MOUSE_ENTRY(msg, fn) \
  AFX_MSG_ENTRY(msg, p_->fn(static_cast<UINT>(w_), CPoint(GET_X_LPARAM(l_), GET_Y_LPARAM(l_))); return 0;)
#define ON_WM_MOUSEMOVE() AFX_MOUSE_ENTRY(WM_MOUSEMOVE, OnMouseMove)
#define ON_WM_LBUTTONDOWN() AFX_MOUSE_ENTRY(WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_LBUTTONUP() AFX_MOUSE_ENTRY(WM_LBUTTONUP, OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() AFX_MOUSE_ENTRY(WM_LBUTTONDBLCLK, OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() AFX_MOUSE_ENTRY(WM_RBUTTONDOWN, OnRButtonDown)
#define ON_WM_RBUTTONUP() AFX_MOUSE_ENTRY(WM_RBUTTONUP, OnRButtonUp)
#define ON_WM_MOUSEHOVER() AFX_MOUSE_ENTRY(WM_MOUSEHOVER, OnMouseHover)
// The wheel: key flags, the signed rotation (120 a notch) and the pointer in screen coordinates.
#define ON_WM_MOUSEWHEEL()                                                                                   \
  AFX_MSG_ENTRY(WM_MOUSEWHEEL, return p_->OnMouseWheel(LOWORD(w_), static_cast<short>(HIWORD(w_)),          \
                                                      CPoint(GET_X_LPARAM(l_), GET_Y_LPARAM(l_)));)
#define ON_WM_CAPTURECHANGED() \
  AFX_MSG_ENTRY(WM_CAPTURECHANGED, p_->OnCaptureChanged(amui::WndFromLParam(l_)); return 0;)
#define ON_WM_MOUSELEAVE() AFX_MSG_ENTRY(WM_MOUSELEAVE, p_->OnMouseLeave(); return 0;)
#define AFX_KEY_ENTRY(msg, fn)                                                                      \
  AFX_MSG_ENTRY(msg, p_->fn(static_cast<UINT>(w_), static_cast<UINT>(LOWORD(l_)),                   \
                            static_cast<UINT>(HIWORD(l_))); return 0;)
#define ON_WM_KEYDOWN() AFX_KEY_ENTRY(WM_KEYDOWN, OnKeyDown)
#define ON_WM_KEYUP() AFX_KEY_ENTRY(WM_KEYUP, OnKeyUp)
#define ON_WM_CHAR() AFX_KEY_ENTRY(WM_CHAR, OnChar)
#define ON_WM_SYSCHAR() AFX_KEY_ENTRY(WM_SYSCHAR, OnSysChar)
#define ON_WM_SETFOCUS() AFX_MSG_ENTRY(WM_SETFOCUS, p_->OnSetFocus(amui::WndFromParam(w_)); return 0;)
#define ON_WM_KILLFOCUS() AFX_MSG_ENTRY(WM_KILLFOCUS, p_->OnKillFocus(amui::WndFromParam(w_)); return 0;)
#define ON_WM_SETCURSOR()                                                                           \
  AFX_MSG_ENTRY(WM_SETCURSOR, return p_->OnSetCursor(amui::WndFromParam(w_), LOWORD(l_), HIWORD(l_));)
#define ON_WM_SIZE() \
  AFX_MSG_ENTRY(WM_SIZE, p_->OnSize(static_cast<UINT>(w_), LOWORD(l_), HIWORD(l_)); return 0;)
#define ON_WM_SYSCOLORCHANGE() AFX_MSG_ENTRY(WM_SYSCOLORCHANGE, p_->OnSysColorChange(); return 0;)
#define ON_WM_SETTINGCHANGE() \
  AFX_MSG_ENTRY(WM_SETTINGCHANGE, p_->OnSettingChange(static_cast<UINT>(w_), reinterpret_cast<LPCWSTR>(l_)); return 0;)
#define ON_WM_ACTIVATE()                                                                           \
  AFX_MSG_ENTRY(WM_ACTIVATE, p_->OnActivate(LOWORD(w_), amui::WndFromLParam(l_), HIWORD(w_) != 0); return 0;)
#define ON_WM_ENABLE() AFX_MSG_ENTRY(WM_ENABLE, p_->OnEnable(static_cast<BOOL>(w_)); return 0;)
#define ON_WM_CANCELMODE() AFX_MSG_ENTRY(WM_CANCELMODE, p_->OnCancelMode(); return 0;)
#define ON_WM_GETDLGCODE() AFX_MSG_ENTRY(WM_GETDLGCODE, return p_->OnGetDlgCode();)
#define ON_WM_SHOWWINDOW() \
  AFX_MSG_ENTRY(WM_SHOWWINDOW, p_->OnShowWindow(static_cast<BOOL>(w_), static_cast<UINT>(l_)); return 0;)
#define ON_WM_HELPINFO() AFX_MSG_ENTRY(WM_HELP, return p_->OnHelpInfo(reinterpret_cast<HELPINFO*>(l_));)
#define ON_WM_CONTEXTMENU() \
  AFX_MSG_ENTRY(WM_CONTEXTMENU, p_->OnContextMenu(amui::WndFromParam(w_), CPoint(GET_X_LPARAM(l_), GET_Y_LPARAM(l_))); return 0;)
#define ON_WM_DRAWITEM() \
  AFX_MSG_ENTRY(WM_DRAWITEM, p_->OnDrawItem(static_cast<int>(w_), reinterpret_cast<LPDRAWITEMSTRUCT>(l_)); return TRUE;)
#define ON_WM_HSCROLL() \
  AFX_MSG_ENTRY(WM_HSCROLL, p_->OnHScroll(LOWORD(w_), HIWORD(w_), amui::WndFromLParam(l_)); return 0;)
#define ON_WM_VSCROLL() \
  AFX_MSG_ENTRY(WM_VSCROLL, p_->OnVScroll(LOWORD(w_), HIWORD(w_), amui::WndFromLParam(l_)); return 0;)
// The parent's colour answer for its controls: HBRUSH OnCtlColor(CDC*, CWnd*, UINT ctlType).
#define ON_WM_CTLCOLOR() {WM_CTLCOLORSTATIC, 0xFFFFu, 0, 0, nullptr, AFX_THUNK( \
  return reinterpret_cast<LRESULT>(p_->OnCtlColor(amui::DcFromParam(w_), amui::WndFromLParam(l_), m_ - WM_CTLCOLORMSGBOX));)},
// The control's own colour answer, reflected from its parent: HBRUSH CtlColor(CDC*, UINT ctlType); a null
// brush lets the parent answer.
#define ON_WM_CTLCOLOR_REFLECT() {WM_REFLECT_BASE + WM_CTLCOLORSTATIC, 0xFFFFu, 0, 0, nullptr, AFX_THUNK( \
  HBRUSH b_ = p_->CtlColor(amui::DcFromParam(w_), m_ - WM_REFLECT_BASE - WM_CTLCOLORMSGBOX); \
  if (b_ == nullptr) *h_ = FALSE; return reinterpret_cast<LRESULT>(b_);)},

// User and registered messages: LRESULT fn(WPARAM, LPARAM)
#define ON_MESSAGE(message, fn) AFX_MSG_ENTRY(message, return p_->fn(w_, l_);)
#define ON_REGISTERED_MESSAGE(variable, fn) {0xFFFFFFFFu, 0, 0, 0, &(variable), AFX_THUNK(return p_->fn(w_, l_);)},

// Commands from menus and controls
#define ON_COMMAND(id, fn) {WM_COMMAND, 0, static_cast<UINT>(id), static_cast<UINT>(id), nullptr, AFX_THUNK(p_->fn(); return 0;)},
// Answers a CCmdUI's question whether command `id` may run now (CCmdUI::DoUpdate).
#define ON_UPDATE_COMMAND_UI(id, fn) \
  {WM_COMMAND, CN_UPDATE_COMMAND_UI & 0xFFFFu, static_cast<UINT>(id), static_cast<UINT>(id), nullptr, \
   AFX_THUNK(p_->fn(reinterpret_cast<CCmdUI*>(l_)); return 0;)},
#define ON_COMMAND_RANGE(id, idLast, fn) \
  {WM_COMMAND, 0, static_cast<UINT>(id), static_cast<UINT>(idLast), nullptr, AFX_THUNK(p_->fn(static_cast<UINT>(LOWORD(w_))); return 0;)},
#define ON_CONTROL(code, id, fn) \
  {WM_COMMAND, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(id), nullptr, AFX_THUNK(p_->fn(); return 0;)},
#define ON_CONTROL_RANGE(code, id, idLast, fn) \
  {WM_COMMAND, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(idLast), nullptr, \
   AFX_THUNK(p_->fn(static_cast<UINT>(LOWORD(w_))); return 0;)},
#define ON_BN_CLICKED(id, fn) ON_CONTROL(BN_CLICKED, id, fn)
#define ON_BN_DOUBLECLICKED(id, fn) ON_CONTROL(BN_DOUBLECLICKED, id, fn)
#define ON_EN_CHANGE(id, fn) ON_CONTROL(EN_CHANGE, id, fn)
#define ON_EN_KILLFOCUS(id, fn) ON_CONTROL(EN_KILLFOCUS, id, fn)
#define ON_EN_SETFOCUS(id, fn) ON_CONTROL(EN_SETFOCUS, id, fn)
#define ON_EN_UPDATE(id, fn) ON_CONTROL(EN_UPDATE, id, fn)
#define ON_CBN_SELCHANGE(id, fn) ON_CONTROL(CBN_SELCHANGE, id, fn)
#define ON_CBN_EDITCHANGE(id, fn) ON_CONTROL(CBN_EDITCHANGE, id, fn)
#define ON_CBN_KILLFOCUS(id, fn) ON_CONTROL(CBN_KILLFOCUS, id, fn)
#define ON_STN_CLICKED(id, fn) ON_CONTROL(STN_CLICKED, id, fn)
#define ON_LBN_SELCHANGE(id, fn) ON_CONTROL(LBN_SELCHANGE, id, fn)
#define ON_LBN_DBLCLK(id, fn) ON_CONTROL(LBN_DBLCLK, id, fn)

// Notifications: void fn(NMHDR*, LRESULT*)
#define ON_NOTIFY(code, id, fn) \
  {WM_NOTIFY, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(id), nullptr, AFX_THUNK( \
   LRESULT r_ = 0; p_->fn(reinterpret_cast<NMHDR*>(l_), &r_); return r_;)},
#define ON_NOTIFY_RANGE(code, id, idLast, fn) \
  {WM_NOTIFY, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(idLast), nullptr, AFX_THUNK( \
   LRESULT r_ = 0; p_->fn(static_cast<UINT>(w_), reinterpret_cast<NMHDR*>(l_), &r_); return r_;)},

// BOOL fn(UINT id, NMHDR*, LRESULT*): FALSE leaves the notification unhandled.
#define ON_NOTIFY_EX(code, id, fn) \
  {WM_NOTIFY, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(id), nullptr, AFX_THUNK( \
   LRESULT r_ = 0; if (!p_->fn(static_cast<UINT>(w_), reinterpret_cast<NMHDR*>(l_), &r_)) *h_ = FALSE; return r_;)},
#define ON_NOTIFY_EX_RANGE(code, id, idLast, fn) \
  {WM_NOTIFY, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(idLast), nullptr, AFX_THUNK( \
   LRESULT r_ = 0; if (!p_->fn(static_cast<UINT>(w_), reinterpret_cast<NMHDR*>(l_), &r_)) *h_ = FALSE; return r_;)},

// Reflection: the control handles its own notification before its parent sees it. The plain forms keep it
// from the parent; the _EX forms return BOOL, and FALSE lets the parent handle it too.
#define ON_CONTROL_REFLECT(code, fn) \
  {WM_REFLECT_BASE + WM_COMMAND, static_cast<UINT>(code), 0, 0, nullptr, AFX_THUNK(p_->fn(); return 0;)},
#define ON_CONTROL_REFLECT_EX(code, fn) \
  {WM_REFLECT_BASE + WM_COMMAND, static_cast<UINT>(code), 0, 0, nullptr, AFX_THUNK( \
   if (!p_->fn()) *h_ = FALSE; return 0;)},
#define ON_NOTIFY_REFLECT(code, fn) \
  {WM_REFLECT_BASE + WM_NOTIFY, static_cast<UINT>(code), 0, 0, nullptr, AFX_THUNK( \
   LRESULT r_ = 0; p_->fn(reinterpret_cast<NMHDR*>(l_), &r_); return r_;)},
#define ON_NOTIFY_REFLECT_EX(code, fn) \
  {WM_REFLECT_BASE + WM_NOTIFY, static_cast<UINT>(code), 0, 0, nullptr, AFX_THUNK( \
   LRESULT r_ = 0; if (!p_->fn(reinterpret_cast<NMHDR*>(l_), &r_)) *h_ = FALSE; return r_;)},
#define ON_BN_CLICKED_REFLECT(fn) ON_CONTROL_REFLECT(BN_CLICKED, fn)
