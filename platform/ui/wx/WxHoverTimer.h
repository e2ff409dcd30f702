// The hover time of TrackMouseEvent on the display (wx headers: .cpp files of this folder only).
#pragma once

#include "platform/ui/AfxWin.h"

#include <wx/timer.h>

namespace amui::wxui {

// One-shot: when it runs out while the record still asks for a hover notice, the record gets WM_MOUSEHOVER at
// the pointer's client point. The window system owns it.
class HoverTimer : public wxTimer {
 public:
  explicit HoverTimer(HWND h) : m_h(h) {}
  void Notify() override;

 private:
  HWND m_h;
};

}  // namespace amui::wxui
