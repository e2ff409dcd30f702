// A window's timer on the display: its ticks as WM_TIMER.
#include "platform/ui/wx/WxTimer.h"

#include "platform/ui/WindowClasses.h"

namespace amui::wxui {

void Timer::Notify() {
  if (IsLiveWindow(m_h)) Send(m_h, WM_TIMER, m_id, 0);
}

}  // namespace amui::wxui
