// A simulated drag of text: the steps of the window's drop target on the display, fed the test's text and the
// button and keys a real drag would hold.
#include "platform/ui/uitest/DragSimulation.h"

#include "platform/ui/wx/WxDropTarget.h"
#include "platform/ui/wx/WxWatch.h"

#include <wx/window.h>

namespace amui {
namespace {

// Null when the window has no peer or its drop target is not a WxDropTarget.
wxui::WxDropTarget* DropTargetOf(HWND h) {
  wxWindow* w = PeerWindow(h);
  return w != nullptr ? dynamic_cast<wxui::WxDropTarget*>(w->GetDropTarget()) : nullptr;
}

// The left button is always held, as it is during a real drag.
DWORD KeysOf(bool ctrl) { return MK_LBUTTON | (ctrl ? MK_CONTROL : 0); }

DROPEFFECT ToEffect(wxDragResult result) {
  // wxDragNone, wxDragError, wxDragCancel and any other result map to DROPEFFECT_NONE.
  return result == wxDragCopy ? DROPEFFECT_COPY : result == wxDragMove ? DROPEFFECT_MOVE
                              : result == wxDragLink ? DROPEFFECT_LINK : DROPEFFECT_NONE;
}

DROPEFFECT Over(wxui::WxDropTarget& target, POINT point, const std::wstring& text, bool ctrl) {
  // After the first call only the position moves; the data object is offered once, on entering.
  if (target.Inside()) return ToEffect(target.Over(point, KeysOf(ctrl)));
  COleDataObject offered;
  offered.SetText(text);
  return ToEffect(target.Enter(point, KeysOf(ctrl), offered));
}

}  // namespace

bool SimulateDragOver(HWND h, POINT client, const std::wstring& text, bool ctrl, DWORD& effect) {
  wxui::WxDropTarget* target = DropTargetOf(h);
  if (target == nullptr) return false;
  effect = Over(*target, client, text, ctrl);
  return true;
}

bool SimulateDrop(HWND h, POINT client, const std::wstring& text, bool ctrl, BOOL& dropped) {
  wxui::WxDropTarget* target = DropTargetOf(h);
  if (target == nullptr) return false;
  // A drop without an earlier drag-over enters first, so the target always sees an enter before
  // the drop.
  if (!target->Inside()) Over(*target, client, text, ctrl);
  // A refused drop still returns true, because the window does have a drop target; only dropped
  // reports the refusal.
  if (!target->OnDrop(client.x, client.y)) {
    dropped = FALSE;
    return true;
  }
  COleDataObject data;
  data.SetText(text);
  // Ctrl asks for a copy; otherwise the drop asks for a move.
  dropped = target->Drop(client, data, ctrl ? DROPEFFECT_COPY : DROPEFFECT_MOVE);
  return true;
}

bool SimulateDragLeave(HWND h) {
  wxui::WxDropTarget* target = DropTargetOf(h);
  if (target == nullptr) return false;
  target->Leave();
  return true;
}

}  // namespace amui
