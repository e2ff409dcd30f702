// Input from the display into the layer: the key map, the dialog keys at a top-level window, the keys of an
// in-place editor, paints and pointer events of drawn windows, and the bindings every widget gets.
#include "platform/ui/wx/WxInput.h"

#include "platform/ui/CToolTipCtrl.h"
#include "platform/ui/WindowClasses.h"
#include "platform/ui/wx/WxCanvas.h"
#include "platform/ui/wx/WxDc.h"
#include "platform/ui/wx/WxPeer.h"
#include "platform/ui/wx/WxWidgets.h"
#include "platform/ui/wx/WxWindowSystem.h"

#include <gtk/gtk.h>
#include <wx/dcclient.h>
#include <wx/textctrl.h>

#include <memory>

namespace amui::wxui {

UINT ToVirtualKey(int code) {
  switch (code) {
    case WXK_BACK: return VK_BACK;
    case WXK_TAB: return VK_TAB;
    case WXK_RETURN: case WXK_NUMPAD_ENTER: return VK_RETURN;
    case WXK_ESCAPE: return VK_ESCAPE;
    case WXK_SPACE: return VK_SPACE;
    case WXK_PAGEUP: return VK_PRIOR;
    case WXK_PAGEDOWN: return VK_NEXT;
    case WXK_END: return VK_END;
    case WXK_HOME: return VK_HOME;
    case WXK_LEFT: return VK_LEFT;
    case WXK_UP: return VK_UP;
    case WXK_RIGHT: return VK_RIGHT;
    case WXK_DOWN: return VK_DOWN;
    case WXK_INSERT: return VK_INSERT;
    case WXK_DELETE: return VK_DELETE;
    case WXK_SHIFT: return VK_SHIFT;
    case WXK_CONTROL: return VK_CONTROL;
    case WXK_ALT: return VK_MENU;
    default: break;
  }
  if (code >= WXK_F1 && code <= WXK_F24) return static_cast<UINT>(VK_F1 + (code - WXK_F1));
  if (code >= WXK_NUMPAD0 && code <= WXK_NUMPAD9) return static_cast<UINT>(VK_NUMPAD0 + (code - WXK_NUMPAD0));
  if (code >= 'a' && code <= 'z') return static_cast<UINT>(code - 'a' + 'A');
  if (code > 0 && code < 128) return static_cast<UINT>(code);
  return 0;
}


namespace {

// Up or Down passed on by a single-line edit that wants every key: the caret moves one character, Up as Left and
// Down as Right (Shift selecting it), and the key stops at the widget, as in the system's single-line edit box.
// GTK would move the focus out of the edit instead, which ends an in-place edit the user meant to go on with.
bool KeepVerticalArrow(HWND h, wxTextCtrl* text, UINT vk, bool shift) {
  if ((vk != VK_UP && vk != VK_DOWN) || !IsLiveWindow(h) || (h->style & ES_MULTILINE) ||
      !(Send(h, WM_GETDLGCODE, vk, 0) & DLGC_WANTALLKEYS))
    return false;
  auto* entry = static_cast<GtkWidget*>(text->GetHandle());
  if (!GTK_IS_ENTRY(entry)) return false;
  // The entry's own Left and Right: the same step over the text's characters, the same selection rule.
  g_signal_emit_by_name(entry, "move-cursor", GTK_MOVEMENT_VISUAL_POSITIONS, vk == VK_UP ? -1 : 1,
                        shift ? TRUE : FALSE);
  return true;
}

}  // namespace

// Keys of a native edit whose window object wants every key (an in-place editor): the object sees them first,
// as WM_KEYDOWN and WM_CHAR; what its handlers pass on reaches the widget. Return, Tab, Escape and Backspace
// become characters at the key press, as the system's key translation makes them.
void BindNativeKeys(HWND h, wxTextCtrl* w) {
  w->Bind(wxEVT_KEY_DOWN, [h, w](wxKeyEvent& e) {
    amui::NoteModifiers(e.ControlDown(), e.ShiftDown(), e.AltDown());
    UINT vk = ToVirtualKey(e.GetKeyCode());
    if (!IsLiveWindow(h) || vk == 0 || vk == VK_CONTROL || vk == VK_SHIFT || vk == VK_MENU) {
      e.Skip();
      return;
    }
    if (InputNativeKey(h, WM_KEYDOWN, vk) || KeepVerticalArrow(h, w, vk, e.ShiftDown())) return;
    bool control = vk == VK_RETURN || vk == VK_TAB || vk == VK_ESCAPE || vk == VK_BACK;
    if (control && !e.ControlDown() && !e.AltDown() && IsLiveWindow(h) && InputNativeKey(h, WM_CHAR, vk)) return;
    e.Skip();
  });
  w->Bind(wxEVT_CHAR, [h](wxKeyEvent& e) {
    int ch = e.GetUnicodeKey();
    if (!IsLiveWindow(h) || ch == WXK_NONE || ch < 32 || !InputNativeKey(h, WM_CHAR, static_cast<UINT>(ch))) e.Skip();
  });
}

void HandleCharHook(wxKeyEvent& event) {
  NoteDelivered(DeliveredInput::KeyDown);
  NoteModifiers(event.ControlDown(), event.ShiftDown(), event.AltDown());
  HWND focus = RecordOf(wxWindow::FindFocus());
  UINT vk = ToVirtualKey(event.GetKeyCode());
  if (!IsLiveWindow(focus) || vk == 0) {
    event.Skip();
    return;
  }
  if (GetFocusWindow() != focus) MoveFocus(focus, true);
  // Alt with a character goes to the focus window first, before GTK's mnemonics see it.
  guint32 sysChar = gdk_keyval_to_unicode(event.GetRawKeyCode());
  if (event.AltDown() && !event.ControlDown() && sysChar >= 32 && sysChar != 127 && InputSysChar(focus, sysChar)) {
    event.Skip(false);
    return;
  }
  if (!InputKey(focus, WM_KEYDOWN, vk, IsNativeKind(focus))) {
    event.Skip();
    return;
  }
  event.Skip(false);
  // A drawn window also gets the key's character, as the system's key translation makes it (the handled hook
  // keeps GTK from sending the window its own key events).
  guint32 ch = gdk_keyval_to_unicode(event.GetRawKeyCode());
  if (IsLiveWindow(focus) && !IsNativeKind(focus) && ch >= 32 && ch != 127 && !event.ControlDown() &&
      !event.AltDown())
    InputChar(focus, ch);
}

void PaintRecord(wxWindow* window, HWND h) {
  wxPaintDC pdc(window);
  if (!IsLiveWindow(h)) return;
  CDC dc(std::make_unique<WxDc>(&pdc));
  if (h->font != nullptr) dc.SelectObject(h->font);
  CDC* previous = h->paintDC;
  h->paintDC = &dc;
  Send(h, WM_ERASEBKGND, reinterpret_cast<WPARAM>(&dc), 0);
  if (IsLiveWindow(h)) Send(h, WM_PAINT, 0, 0);
  if (IsLiveWindow(h)) h->paintDC = previous;
}

void PointerInput(HWND h, wxMouseEvent& e, UINT message) {
  amui::NoteModifiers(e.ControlDown(), e.ShiftDown(), e.AltDown());
  UINT keys = (e.LeftIsDown() ? MK_LBUTTON : 0) | (e.RightIsDown() ? MK_RBUTTON : 0) |
              (e.MiddleIsDown() ? MK_MBUTTON : 0) | (e.ShiftDown() ? MK_SHIFT : 0) | (e.ControlDown() ? MK_CONTROL : 0);
  InputMouse(h, message, POINT{e.GetX(), e.GetY()}, keys);
  e.Skip();
}

// Bindings every peer gets, native or drawn: pointer tracking and cursors, key releases, and the input the
// display's watcher hears of.
void BindCommon(HWND h, wxWindow* w) {
  // Native widgets tell the tool tips here; the drawn ones through InputMouse.
  w->Bind(wxEVT_MOTION, [h](wxMouseEvent& e) {
    if (IsLiveWindow(h) && IsNativeKind(h)) ToolTipPointer(h, WM_MOUSEMOVE, POINT{e.GetX(), e.GetY()});
    Motion(h);
    e.Skip();
  });
  w->Bind(wxEVT_LEAVE_WINDOW, [h](wxMouseEvent& e) {
    if (IsLiveWindow(h)) ToolTipPointer(h, WM_MOUSELEAVE, POINT{e.GetX(), e.GetY()});
    e.Skip();
  });
  w->Bind(wxEVT_LEAVE_WINDOW, [h](wxMouseEvent& e) {
    if (IsLiveWindow(h) && (h->trackFlags & TME_LEAVE)) {
      h->trackFlags &= ~(TME_LEAVE | TME_HOVER);
      Send(h, WM_MOUSELEAVE, 0, 0);
    }
    e.Skip();
  });
  w->Bind(wxEVT_MOUSE_CAPTURE_LOST, [h](wxMouseCaptureLostEvent&) { if (IsLiveWindow(h)) CaptureLost(h); });
  w->Bind(wxEVT_LEFT_DOWN, [h](wxMouseEvent& e) {
    NoteDelivered(DeliveredInput::MouseDown);
    if (IsLiveWindow(h) && IsNativeKind(h)) ToolTipPointer(h, WM_LBUTTONDOWN, POINT{e.GetX(), e.GetY()});
    e.Skip();
  });
  w->Bind(wxEVT_LEFT_UP, [](wxMouseEvent& e) { NoteDelivered(DeliveredInput::MouseUp); e.Skip(); });
  w->Bind(wxEVT_KEY_UP, [h, w](wxKeyEvent& e) {
    NoteDelivered(DeliveredInput::KeyUp);
    UINT vk = ToVirtualKey(e.GetKeyCode());
    if (vk != 0) NoteKeyState(vk, false);
    bool native = dynamic_cast<Canvas*>(w) == nullptr;
    if (!IsLiveWindow(h) || vk == 0 || !InputKey(h, WM_KEYUP, vk, native)) e.Skip();
  });
  if (IsNativeKind(h)) {
    w->Bind(wxEVT_SET_FOCUS, [h](wxFocusEvent& e) { if (IsLiveWindow(h)) MoveFocus(h, true); e.Skip(); });
  }
}

}  // namespace amui::wxui
