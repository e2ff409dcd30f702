// Running the display's event loop for the layer (wx headers: .cpp files of this folder only).
#pragma once

#include "platform/ui/AfxWin.h"

#include <functional>

namespace amui::wxui {

// Runs what the display has queued.
void DispatchPending();
// Runs one round of what the display has queued with input withheld (see PaintOnlyFilter).
void DispatchPaintOnly(const std::function<void(UINT, HWND)>& withheld);

}  // namespace amui::wxui
