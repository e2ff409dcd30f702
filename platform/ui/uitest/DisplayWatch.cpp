// The harness's watcher of the display: it counts the delivered input and passes the start of each modal loop
// to the harness's hook.
#include "platform/ui/uitest/DisplayWatch.h"

#include "platform/ui/wx/WxWatch.h"

namespace amui {
namespace {

struct Watch {
  InputCounts counts;
  std::function<void(HWND)> modalStart;
};

Watch& State() {
  static Watch watch;
  return watch;
}

void Count(DeliveredInput input) {
  InputCounts& counts = State().counts;
  switch (input) {
    case DeliveredInput::MouseDown: ++counts.mouseDowns; break;
    case DeliveredInput::MouseUp: ++counts.mouseUps; break;
    case DeliveredInput::KeyDown: ++counts.keyDowns; break;
    case DeliveredInput::KeyUp: ++counts.keyUps; break;
  }
}

}  // namespace

void WatchDisplay() {
  DisplayWatcher watcher;
  watcher.input = &Count;
  // Without a hook the display starts nothing at a modal loop.
  if (State().modalStart) {
    watcher.modalStarted = [](HWND h) {
      if (State().modalStart) State().modalStart(h);
    };
  }
  SetDisplayWatcher(std::move(watcher));
}

InputCounts CountedInput() { return State().counts; }

void SetModalStartHook(std::function<void(HWND)> hook) {
  State().modalStart = std::move(hook);
  WatchDisplay();
}

}  // namespace amui
