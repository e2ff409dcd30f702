// The display's event loop run for the layer: pumping it for a while or until a condition holds, and one round
// with input withheld, also where wx has no loop of its own running.
#include "platform/ui/wx/WxEventLoop.h"

#include "platform/ui/wx/WxPaintOnlyFilter.h"
#include "platform/ui/wx/WxUi.h"

#include <wx/app.h>
#include <wx/evtloop.h>

#include <chrono>
#include <thread>

namespace amui::wxui {
namespace {

// Runs `body` with an active loop: the running one or, outside any (a test between modal dialogs), an own
// one made active, since wx dispatches only through an active loop.
void WithActiveLoop(const std::function<void(wxEventLoopBase&)>& body) {
  static wxGUIEventLoop* own = nullptr;
  if (wxEventLoopBase* active = wxEventLoopBase::GetActive()) {
    body(*active);
    return;
  }
  if (own == nullptr) own = new wxGUIEventLoop;
  wxEventLoopActivator activate(own);
  body(*own);
}

}  // namespace

// Runs what the display has queued.
void DispatchPending() {
  WithActiveLoop([](wxEventLoopBase& loop) {
    while (loop.Pending()) loop.Dispatch();
    wxTheApp->ProcessPendingEvents();
    loop.ProcessIdle();
  });
}

void DispatchPaintOnly(const std::function<void(UINT, HWND)>& withheld) {
  PaintOnlyFilter filter(withheld);
  WithActiveLoop([](wxEventLoopBase& loop) {
    while (loop.Pending()) loop.Dispatch();
  });
}

}  // namespace amui::wxui

namespace amui {

using wxui::DispatchPending;

void Pump(int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  do {
    DispatchPending();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while (std::chrono::steady_clock::now() < end);
}

bool PumpUntil(const std::function<bool()>& done, int timeoutMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    DispatchPending();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace amui
