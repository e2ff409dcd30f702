// The drawn window: the widget of everything the layer paints itself (statics, owner-drawn buttons, pickers,
// custom controls), with the window's own scroll bars as bar widgets (wx headers: .cpp files of this folder only).
#pragma once

#include "platform/ui/AfxWin.h"

#include <wx/scrolbar.h>
#include <wx/window.h>

namespace amui::wxui {

// Paints, pointer, keys, focus and the wheel go to the window record `h` as its messages. wx owns the widget
// (its parent destroys it); the record outlives it or the widget checks that it is still alive.
class Canvas : public wxWindow {
 public:
  Canvas(wxWindow* parent, HWND h, bool focusable);
  // The window's own scroll bars, as the layer keeps them: a bar widget along the right or bottom edge.
  void SyncBars();
  bool AcceptsFocus() const override;
  bool AcceptsFocusFromKeyboard() const override;

 private:
  void OnPaint(wxPaintEvent&);
  // A use of a bar: its record's track position follows the thumb, and the window hears WM_HSCROLL/WM_VSCROLL.
  void Scrolled(int bar, UINT code, wxScrollEvent& e);
  void Mouse(wxMouseEvent& e, UINT message);
  HWND m_h;
  bool m_focusable;
  wxScrollBar* m_bars[2] = {nullptr, nullptr};
};

}  // namespace amui::wxui
