// Input from the display into the layer: keys as virtual keys, paints and pointer events of windows the layer
// draws, and the bindings every widget gets (wx headers: .cpp files of this folder only).
#pragma once

#include <utility>

#include "platform/ui/AfxWin.h"

#include <wx/event.h>
#include <wx/window.h>

class wxTextCtrl;

namespace amui::wxui {

// A wx key code as the system's virtual key; 0 for keys it has none for.
UINT ToVirtualKey(int code);
// Keys at a top-level window: PreTranslateMessage and the dialog keys first.
void HandleCharHook(wxKeyEvent& event);
// Keys of a native edit whose window object wants every key (an in-place editor); a single-line one keeps
// Up and Down.
void BindNativeKeys(HWND h, wxTextCtrl* w);
// A paint of a window the layer draws: WM_ERASEBKGND then WM_PAINT with the wx paint DC as the window's.
void PaintRecord(wxWindow* window, HWND h);
// A pointer event of a window the layer draws, as the window's mouse message with the buttons and keys held.
void PointerInput(HWND h, wxMouseEvent& e, UINT message);
// Bindings every peer gets, native or drawn: pointer tracking and cursors, key releases, and the input the
// display's watcher hears of.
void BindCommon(HWND h, wxWindow* w);

// The pointer's buttons (but for double clicks) and movements of a window, each as its mouse message.
template <typename Handler>
void BindPointer(wxWindow* w, Handler mouse) {
  const std::pair<wxEventTypeTag<wxMouseEvent>, UINT> events[] = {
      {wxEVT_LEFT_DOWN, WM_LBUTTONDOWN},     {wxEVT_LEFT_UP, WM_LBUTTONUP},   {wxEVT_RIGHT_DOWN, WM_RBUTTONDOWN},
      {wxEVT_RIGHT_UP, WM_RBUTTONUP},        {wxEVT_MIDDLE_DOWN, WM_MBUTTONDOWN}, {wxEVT_MIDDLE_UP, WM_MBUTTONUP},
      {wxEVT_MOTION, WM_MOUSEMOVE}};
  for (const auto& [type, message] : events) {
    UINT m = message;
    w->Bind(type, [mouse, m](wxMouseEvent& e) { mouse(e, m); });
  }
}

}  // namespace amui::wxui
