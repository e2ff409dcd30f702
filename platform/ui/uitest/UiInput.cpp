// Real input through the X server with wxUIActionSimulator: keys go to the focused control of the window under
// the pointer, so the pointer is moved into the target's top-level window first.
#include "platform/ui/uitest/UiTest.h"
#include "platform/ui/WindowClasses.h"
#include "platform/ui/uitest/DisplayProbe.h"
#include "platform/ui/uitest/DisplayWatch.h"
#include "platform/ui/uitest/DragSimulation.h"
#include "platform/ui/wx/WxUi.h"

#include <wx/uiaction.h>
#include <wx/wx.h>

#include <gtest/gtest.h>

namespace uitest {
namespace {

// Maps virtual keys to wx key codes. F1 to F12 and the number pad go by offset (VK_F5 gives WXK_F1
// + 4). Letters become lower case ('C' gives 'c'). Anything else, such as a digit, passes through
// unchanged.
int WxKey(UINT vk) {
  switch (vk) {
    case VK_RETURN: return WXK_RETURN;
    case VK_ESCAPE: return WXK_ESCAPE;
    case VK_TAB: return WXK_TAB;
    case VK_SPACE: return WXK_SPACE;
    case VK_BACK: return WXK_BACK;
    case VK_LEFT: return WXK_LEFT;
    case VK_RIGHT: return WXK_RIGHT;
    case VK_UP: return WXK_UP;
    case VK_DOWN: return WXK_DOWN;
    case VK_HOME: return WXK_HOME;
    case VK_END: return WXK_END;
    case VK_PRIOR: return WXK_PAGEUP;
    case VK_NEXT: return WXK_PAGEDOWN;
    case VK_DELETE: return WXK_DELETE;
    default: break;
  }
  if (vk >= VK_F1 && vk <= VK_F1 + 11) return WXK_F1 + static_cast<int>(vk - VK_F1);
  if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return WXK_NUMPAD0 + static_cast<int>(vk - VK_NUMPAD0);
  if (vk >= 'A' && vk <= 'Z') return static_cast<int>(vk - 'A' + 'a');
  return static_cast<int>(vk);
}

HWND TopLevel(HWND h) {
  while (amui::IsLiveWindow(h) && h->parent != nullptr && (h->style & WS_CHILD)) h = h->parent;
  return h;
}

void PointerInto(HWND h) {
  RECT r{};
  if (!amui::ScreenRect(TopLevel(h), r)) return;
  wxUIActionSimulator sim;
  // The point is 2 pixels inside the client origin, and the pump lets the display take in the move
  // before keys are sent.
  sim.MouseMove(r.left + 2, r.top + 2);
  amui::Pump(30);
}

// Waits (bounded) until the display delivered what the simulator sent, then lets the handlers finish.
void Settle(long amui::InputCounts::*counter, long expected) {
  // Takes a member pointer to the counter to watch. The wait is bounded by 3000 in PumpUntil, so a
  // lost event does not hang the test.
  amui::PumpUntil([&] { return amui::CountedInput().*counter >= expected; }, 3000);
  amui::Pump(30);
}

}  // namespace

void Key(UINT virtualKey) {
  HWND focus = amui::GetFocusWindow();
  if (focus != nullptr) PointerInto(focus);
  // The count is read before sending, so Settle waits for exactly one more press.
  long downs = amui::CountedInput().keyDowns;
  // A dropped list's pop-up takes the keys itself: nothing of ours counts them.
  bool toPopup = focus != nullptr && focus->dropped;
  wxUIActionSimulator sim;
  // ADD_FAILURE records the failure but lets the test go on.
  if (!sim.Char(WxKey(virtualKey))) ADD_FAILURE() << "key " << virtualKey << " was not sent";
  // The counts will not move here, so a fixed pump takes the place of Settle.
  if (toPopup)
    amui::Pump(200);
  else
    Settle(&amui::InputCounts::keyDowns, downs + 1);
  amui::Pump(30);  // the release follows the press
}

void Type(const std::string& text) {
  HWND focus = amui::GetFocusWindow();
  if (focus != nullptr) PointerInto(focus);
  wxUIActionSimulator sim;
  for (char c : text) {
    long downs = amui::CountedInput().keyDowns;
    // Each character is counted before the next one is sent, so presses do not pile up ahead of
    // the handlers.
    sim.Char(static_cast<unsigned char>(c));
    Settle(&amui::InputCounts::keyDowns, downs + 1);
  }
  amui::Pump(30);
}

void CtrlKey(char letter) {
  HWND focus = amui::GetFocusWindow();
  if (focus != nullptr) PointerInto(focus);
  long downs = amui::CountedInput().keyDowns;
  wxUIActionSimulator sim;
  if (!sim.Char(static_cast<unsigned char>(letter), wxMOD_CONTROL))
    ADD_FAILURE() << "Ctrl+" << letter << " was not sent";
  Settle(&amui::InputCounts::keyDowns, downs + 1);
  amui::Pump(30);
}

// x and y are client coordinates of the window, added to its client's screen origin.
void PointerTo(HWND window, int x, int y) {
  POINT p{x, y};
  RECT r{};
  if (!amui::ScreenRect(window, r)) {
    ADD_FAILURE() << "pointer: the window is not shown";
    return;
  }
  wxUIActionSimulator sim;
  sim.MouseMove(r.left + p.x, r.top + p.y);
  amui::Pump(60);
}

namespace {
void PointerClicks(HWND window, int x, int y, int clicks) {
  PointerTo(window, x, y);
  long ups = amui::CountedInput().mouseUps;
  wxUIActionSimulator sim;
  if (clicks == 2) sim.MouseDblClick(); else sim.MouseClick();
  // A double click ends after two releases, so the wait is for clicks more mouseUps.
  Settle(&amui::InputCounts::mouseUps, ups + clicks);
}
}  // namespace

void PointerClick(HWND window, int x, int y) { PointerClicks(window, x, y, 1); }
void PointerDoubleClick(HWND window, int x, int y) { PointerClicks(window, x, y, 2); }

DWORD DragTextOver(HWND window, int x, int y, const std::wstring& text, bool ctrl) {
  DWORD effect = 0;
  // With no drop target, the failure is recorded and effect stays 0.
  EXPECT_TRUE(amui::SimulateDragOver(window, POINT{x, y}, text, ctrl, effect)) << "no drop target on the window";
  amui::Pump(20);
  return effect;
}

BOOL DropText(HWND window, int x, int y, const std::wstring& text, bool ctrl) {
  BOOL dropped = FALSE;
  EXPECT_TRUE(amui::SimulateDrop(window, POINT{x, y}, text, ctrl, dropped)) << "no drop target on the window";
  amui::Pump(20);
  return dropped;
}

void DragAway(HWND window) {
  EXPECT_TRUE(amui::SimulateDragLeave(window)) << "no drop target on the window";
  amui::Pump(20);
}

void ParkPointer() {
  wxUIActionSimulator sim;
  // Unlike PointerAway, nothing is pumped after the move.
  sim.MouseMove(1270, 1010);
}

void PointerAway() {
  // The pump lets the display deliver the move before the caller goes on.
  ParkPointer();
  amui::Pump(60);
}

}  // namespace uitest
