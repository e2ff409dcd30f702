// The drawn window: paints, pointer, keys, focus and the wheel as the record's messages, and its scroll bars.
#include "platform/ui/wx/WxCanvas.h"

#include "platform/ui/WindowClasses.h"
#include "platform/ui/wx/WxInput.h"

#include <algorithm>

namespace amui::wxui {

// wxFULL_REPAINT_ON_RESIZE repaints the whole window on each resize, and wxWANTS_CHARS makes keys
// such as Tab and Return reach the key handlers instead of being used for navigation.
Canvas::Canvas(wxWindow* parent, HWND h, bool focusable)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE | wxWANTS_CHARS),
      m_h(h), m_focusable(focusable) {
  // The paint handler draws every pixel, so wx does not erase the background first.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &Canvas::OnPaint, this);
  BindPointer(this, [this](wxMouseEvent& e, UINT message) { Mouse(e, message); });
  Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent& e) { Mouse(e, WM_LBUTTONDBLCLK); });
  Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) {
    UINT vk = ToVirtualKey(e.GetKeyCode());
    // Modifiers are noted before the key itself, so a handler of WM_KEYDOWN reads the current
    // Ctrl, Shift and Alt state; keys with no virtual key (0) are neither noted nor sent.
    amui::NoteModifiers(e.ControlDown(), e.ShiftDown(), e.AltDown());
    if (vk != 0) amui::NoteKeyState(vk, true);
    if (IsLiveWindow(m_h) && vk != 0) Send(m_h, WM_KEYDOWN, vk, 1);
    e.Skip();  // keeps the character event coming
  });
  Bind(wxEVT_CHAR, [this](wxKeyEvent& e) {
    int ch = e.GetUnicodeKey();
    // Codes below 32 are control characters, which already arrived as WM_KEYDOWN, so they are not
    // also sent as characters.
    if (IsLiveWindow(m_h) && ch >= 32) InputChar(m_h, static_cast<UINT>(ch));
  });
  Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) {
    if (IsLiveWindow(m_h)) MoveFocus(m_h, true);
    e.Skip();
  });
  // The wheel goes to the window under the pointer: the rotation (120 a notch) and the screen point.
  Bind(wxEVT_MOUSEWHEEL, [this](wxMouseEvent& e) {
    if (!IsLiveWindow(m_h) || e.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL) return;
    // Scales to 120 per notch, so a rotation of 240 with a delta of 120 gives 240; a delta of 0
    // leaves the raw rotation and avoids a division by zero.
    int delta = e.GetWheelDelta() > 0 ? e.GetWheelRotation() * 120 / e.GetWheelDelta() : e.GetWheelRotation();
    wxPoint screen = ClientToScreen(e.GetPosition());
    UINT keys = (e.ShiftDown() ? MK_SHIFT : 0) | (e.ControlDown() ? MK_CONTROL : 0);
    Send(m_h, WM_MOUSEWHEEL, MAKEWPARAM(keys, static_cast<short>(delta)), MAKELPARAM(screen.x, screen.y));
  });
}

// Bar widgets are made the first time their bar is shown and reused after that, and they are
// hidden whenever the record hides the bar.
void Canvas::SyncBars() {
  if (!IsLiveWindow(m_h)) return;
  wxSize size = GetSize();
  int thick = GetSystemMetrics(SM_CXVSCROLL);
  for (int bar : {SB_HORZ, SB_VERT}) {
    const ScrollBarState& s = m_h->scrollBars[bar];
    wxScrollBar*& widget = m_bars[bar];
    if (!s.shown) {
      if (widget != nullptr) widget->Hide();
      continue;
    }
    if (widget == nullptr) {
      widget = new wxScrollBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                               bar == SB_VERT ? wxSB_VERTICAL : wxSB_HORIZONTAL);
      widget->Bind(wxEVT_SCROLL_LINEUP, [this, bar](wxScrollEvent& e) { Scrolled(bar, SB_LINEUP, e); });
      widget->Bind(wxEVT_SCROLL_LINEDOWN, [this, bar](wxScrollEvent& e) { Scrolled(bar, SB_LINEDOWN, e); });
      widget->Bind(wxEVT_SCROLL_PAGEUP, [this, bar](wxScrollEvent& e) { Scrolled(bar, SB_PAGEUP, e); });
      widget->Bind(wxEVT_SCROLL_PAGEDOWN, [this, bar](wxScrollEvent& e) { Scrolled(bar, SB_PAGEDOWN, e); });
      widget->Bind(wxEVT_SCROLL_THUMBTRACK, [this, bar](wxScrollEvent& e) { Scrolled(bar, SB_THUMBTRACK, e); });
      widget->Bind(wxEVT_SCROLL_THUMBRELEASE, [this, bar](wxScrollEvent& e) { Scrolled(bar, SB_THUMBPOSITION, e); });
      widget->Bind(wxEVT_SCROLL_TOP, [this, bar](wxScrollEvent& e) { Scrolled(bar, SB_TOP, e); });
      widget->Bind(wxEVT_SCROLL_BOTTOM, [this, bar](wxScrollEvent& e) { Scrolled(bar, SB_BOTTOM, e); });
    }
    // When both bars show, each stops short of the corner; in a 200x100 window with thick 16, the
    // vertical bar sits at x 184 with height 84, and the horizontal bar at y 84 with width 184.
    bool both = m_h->scrollBars[SB_HORZ].shown && m_h->scrollBars[SB_VERT].shown;
    if (bar == SB_VERT)
      widget->SetSize(size.x - thick, 0, thick, size.y - (both ? thick : 0));
    else
      widget->SetSize(0, size.y - thick, size.x - (both ? thick : 0), thick);
    // Record min 0 and max 99 give a range of 100; a max below the min gives 0, and a page of 0
    // counts as 1.
    int range = std::max(0, s.max - s.min + 1);
    int page = s.page > 0 ? static_cast<int>(s.page) : 1;
    // The widget counts from 0, so with min 10 and pos 30 the thumb is placed at 20; Scrolled adds
    // the min back.
    widget->SetScrollbar(s.pos - s.min, page, range, page);
    widget->Enable(s.enabled);
    widget->Show();
  }
}

bool Canvas::AcceptsFocus() const {
  return m_focusable && IsLiveWindow(m_h) && !(m_h->style & WS_DISABLED);
}

bool Canvas::AcceptsFocusFromKeyboard() const {
  return AcceptsFocus() && (m_h->style & WS_TABSTOP) != 0;
}

void Canvas::OnPaint(wxPaintEvent&) { PaintRecord(this, m_h); }

void Canvas::Scrolled(int bar, UINT code, wxScrollEvent& e) {
  if (!IsLiveWindow(m_h)) return;
  int pos = m_h->scrollBars[bar].min + e.GetPosition();
  // The track position is stored before the message is sent, so the handler sees the thumb's
  // position while it handles SB_THUMBTRACK.
  m_h->scrollBars[bar].trackPos = pos;
  Send(m_h, bar == SB_VERT ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, pos), 0);
}

void Canvas::Mouse(wxMouseEvent& e, UINT message) {
  if (!IsLiveWindow(m_h)) return;
  // A left press takes the focus before the press itself is delivered, so the window already has
  // focus when it handles the press.
  if (message == WM_LBUTTONDOWN && AcceptsFocus()) SetFocus();
  PointerInput(m_h, e, message);
}

}  // namespace amui::wxui
