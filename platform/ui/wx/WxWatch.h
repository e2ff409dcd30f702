// The one opening the display leaves for a watcher outside the layer (the test harness): it hears the input
// the display delivered and the start of each modal loop, and may look at the widget that shows a window.
// Nothing in the layer depends on what a watcher does. No wx header here.
#pragma once

#include <functional>

#include "platform/ui/UiTypes.h"

class wxWindow;

namespace amui {

enum class DeliveredInput { MouseDown, MouseUp, KeyDown, KeyUp };

struct DisplayWatcher {
  // Each left button press and release, key press and key release the display delivered to a window.
  std::function<void(DeliveredInput)> input;
  // A modal dialog is shown and its loop runs; unset, modal loops start nothing.
  std::function<void(HWND)> modalStarted;
};

// Replaces the running display's watcher (no effect while the display is not running).
void SetDisplayWatcher(DisplayWatcher watcher);
// The widget that shows a window on the display; null without one. The display owns it.
wxWindow* PeerWindow(HWND window);

}  // namespace amui
