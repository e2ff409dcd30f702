// A window's timer on the display (SetTimer) (wx headers: .cpp files of this folder only).
#pragma once

#include "platform/ui/AfxWin.h"

#include <wx/timer.h>

namespace amui::wxui {

// Each tick sends the record WM_TIMER with the timer's id while the record lives. The window system owns it.
class Timer : public wxTimer {
 public:
  Timer(HWND h, UINT_PTR id) : m_h(h), m_id(id) {}
  void Notify() override;

 private:
  HWND m_h;
  UINT_PTR m_id;
};

}  // namespace amui::wxui
