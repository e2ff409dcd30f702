// Input withheld while the display paints: presses and focus changes to a callback, other input and timer
// ticks dropped.
#include "platform/ui/wx/WxPaintOnlyFilter.h"

#include "platform/ui/wx/WxPeer.h"

namespace amui::wxui {

// The filter is active only between this registration and the removal in the destructor, so
// withholding lasts exactly as long as the object, e.g. the one round of DispatchPaintOnly.
PaintOnlyFilter::PaintOnlyFilter(const std::function<void(UINT, HWND)>& withheld) : m_withheld(withheld) {
  wxEvtHandler::AddFilter(this);
}

PaintOnlyFilter::~PaintOnlyFilter() { wxEvtHandler::RemoveFilter(this); }

// Presses, including double clicks, and focus gains go to the callback with the record found from
// the event's window, or nullptr when no window or ancestor is mapped. Other user input and timer
// events are swallowed; paints and all remaining events run as usual.
int PaintOnlyFilter::FilterEvent(wxEvent& event) {
  const UINT message = Withheld(event.GetEventType());
  if (message != 0) {
    m_withheld(message, RecordOf(wxDynamicCast(event.GetEventObject(), wxWindow)));
    return Event_Processed;
  }
  const wxEventCategory category = event.GetEventCategory();
  return category == wxEVT_CATEGORY_USER_INPUT || category == wxEVT_CATEGORY_TIMER ? Event_Processed : Event_Skip;
}

// 0 means the event type is not reported to the callback.
UINT PaintOnlyFilter::Withheld(wxEventType type) {
  if (type == wxEVT_LEFT_DOWN || type == wxEVT_LEFT_DCLICK) return WM_LBUTTONDOWN;
  if (type == wxEVT_RIGHT_DOWN || type == wxEVT_RIGHT_DCLICK) return WM_RBUTTONDOWN;
  if (type == wxEVT_MIDDLE_DOWN || type == wxEVT_MIDDLE_DCLICK) return WM_MBUTTONDOWN;
  if (type == wxEVT_SET_FOCUS) return WM_SETFOCUS;
  return 0;
}

}  // namespace amui::wxui
