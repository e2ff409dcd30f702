// The display's side of a window's drop target (wx headers: .cpp files of this folder only).
#pragma once

#include "platform/ui/COleDropTarget.h"

#include <wx/dnd.h>

namespace amui::wxui {

// The display's drags over a window with a registered target, given to the layer's target with the data as a
// text data object. The window's widget owns this object (wx deletes it with the widget or when it is
// replaced); the layer's target belongs to whoever registered it.
class WxDropTarget : public wxDropTarget {
 public:
  explicit WxDropTarget(HWND h);

  wxDragResult OnEnter(wxCoord x, wxCoord y, wxDragResult) override;
  wxDragResult OnDragOver(wxCoord x, wxCoord y, wxDragResult) override;
  void OnLeave() override;
  // As on the system, only a drag the target last accepted is dropped; any other ends as a leave.
  bool OnDrop(wxCoord, wxCoord) override;
  wxDragResult OnData(wxCoord x, wxCoord y, wxDragResult suggested) override;

  // The steps of a drag with its keys (MK_*) and data given: the handlers above call them with what the
  // display brings; a drag the display cannot bring (a test's) may call them itself.
  bool Inside() const { return m_inside; }
  wxDragResult Enter(POINT point, DWORD keys, const COleDataObject& offered);
  wxDragResult Over(POINT point, DWORD keys);
  void Leave();
  BOOL Drop(POINT point, COleDataObject& data, DROPEFFECT effect);

 private:
  static DWORD DisplayKeys();
  static wxDragResult ToResult(DROPEFFECT effect);

  HWND m_h;
  COleDataObject m_data;
  bool m_inside = false;
  wxDragResult m_last = wxDragNone;  // the answer to the last enter or over
  unsigned m_leaves = 0;
};

}  // namespace amui::wxui
