// The hover time of TrackMouseEvent: WM_MOUSEHOVER once it runs out.
#include "platform/ui/wx/WxHoverTimer.h"

#include "platform/ui/WindowClasses.h"

namespace amui::wxui {

void HoverTimer::Notify() {
  if (!IsLiveWindow(m_h) || !(m_h->trackFlags & TME_HOVER)) return;
  m_h->trackFlags &= ~TME_HOVER;
  POINT p;
  GetCursorPos(&p);
  ScreenToClient(m_h, &p);
  Send(m_h, WM_MOUSEHOVER, 0, MAKELPARAM(p.x, p.y));
}

}  // namespace amui::wxui
