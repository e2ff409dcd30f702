// The display's drags over a window with a registered target. GTK announces a leave just before each drop: that
// leave waits for the event loop, so a drop that follows at once still finds the target's state from the last
// drag over it.
#include "platform/ui/wx/WxDropTarget.h"

#include "platform/ui/InputState.h"
#include "platform/ui/WindowClasses.h"

#include <wx/app.h>
#include <wx/utils.h>

namespace amui::wxui {

WxDropTarget::WxDropTarget(HWND h) : wxDropTarget(new wxTextDataObject), m_h(h) {}

wxDragResult WxDropTarget::OnEnter(wxCoord x, wxCoord y, wxDragResult) {
  COleDataObject offered;
  if (GetMatchingPair() != wxDF_INVALID) offered.OfferText();
  return Enter(POINT{x, y}, DisplayKeys(), offered);
}

wxDragResult WxDropTarget::OnDragOver(wxCoord x, wxCoord y, wxDragResult) {
  return Over(POINT{x, y}, DisplayKeys());
}

void WxDropTarget::OnLeave() {
  ++m_leaves;
  wxTheApp->CallAfter([this, leave = m_leaves] {
    if (leave == m_leaves) Leave();
  });
}

bool WxDropTarget::OnDrop(wxCoord, wxCoord) {
  ++m_leaves;  // the leave GTK sent before the drop is not one
  if (IsLiveWindow(m_h) && m_inside && m_last != wxDragNone) return true;
  Leave();
  return false;
}

wxDragResult WxDropTarget::OnData(wxCoord x, wxCoord y, wxDragResult suggested) {
  if (!GetData()) {
    Leave();
    return wxDragNone;
  }
  COleDataObject data;
  data.SetText(static_cast<wxTextDataObject*>(GetDataObject())->GetText().ToStdWstring());
  return Drop(POINT{x, y}, data, suggested == wxDragCopy ? DROPEFFECT_COPY : DROPEFFECT_MOVE) ? suggested
                                                                                               : wxDragNone;
}

DWORD WxDropTarget::DisplayKeys() {
  wxMouseState state = wxGetMouseState();
  return (state.LeftIsDown() ? MK_LBUTTON : 0) | (state.ControlDown() ? MK_CONTROL : 0) |
         (state.ShiftDown() ? MK_SHIFT : 0);
}

wxDragResult WxDropTarget::ToResult(DROPEFFECT effect) {
  if (effect & DROPEFFECT_COPY) return wxDragCopy;
  if (effect & DROPEFFECT_MOVE) return wxDragMove;
  if (effect & DROPEFFECT_LINK) return wxDragLink;
  return wxDragNone;
}

wxDragResult WxDropTarget::Enter(POINT point, DWORD keys, const COleDataObject& offered) {
  m_data = offered;
  if (!IsLiveWindow(m_h)) return wxDragNone;
  m_inside = true;
  NoteModifiers((keys & MK_CONTROL) != 0, (keys & MK_SHIFT) != 0, false);
  return m_last = ToResult(DragEnter(m_h, m_data, keys, point));
}

wxDragResult WxDropTarget::Over(POINT point, DWORD keys) {
  if (!IsLiveWindow(m_h)) return wxDragNone;
  NoteModifiers((keys & MK_CONTROL) != 0, (keys & MK_SHIFT) != 0, false);
  return m_last = ToResult(DragOver(m_h, m_data, keys, point));
}

void WxDropTarget::Leave() {
  if (!m_inside) return;
  m_inside = false;
  if (IsLiveWindow(m_h)) DragLeave(m_h);
}

BOOL WxDropTarget::Drop(POINT point, COleDataObject& data, DROPEFFECT effect) {
  bool inside = m_inside;
  m_inside = false;
  return inside && IsLiveWindow(m_h) && amui::Drop(m_h, data, effect, point);
}

}  // namespace amui::wxui
