// The harness's watcher of the display: counts of the input the display delivered (the harness waits for the
// ones it caused) and the hook that scripts each modal dialog once its loop runs. Test programs only.
#pragma once

#include <functional>

#include "platform/ui/UiTypes.h"

namespace amui {

// Input events the display delivered since the harness started watching.
struct InputCounts {
  long mouseDowns = 0;
  long mouseUps = 0;
  long keyDowns = 0;
  long keyUps = 0;
};
// Starts watching the running display (after StartWx).
void WatchDisplay();
InputCounts CountedInput();
// Called once a modal dialog is shown and its loop runs (the harness scripts it from here); null for none.
void SetModalStartHook(std::function<void(HWND)> hook);

}  // namespace amui
