// Starting and stopping the wxWidgets (GTK 3) window system. No wx header here: programs and tests include
// this and never see wx.
#pragma once

#include <functional>
#include <string>

#include "platform/ui/UiTypes.h"

namespace amui {

// Initialises GTK and installs the window system; false when there is no display.
bool StartWx();
void StopWx();
bool WxRunning();
// Input events the display delivered so far (the harness waits for the ones it caused).
struct InputCounts {
  long mouseDowns = 0;
  long mouseUps = 0;
  long keyDowns = 0;
  long keyUps = 0;
};
InputCounts CountedInput();
// Runs the event loop until `done` holds or the time (ms) is up; returns done().
bool PumpUntil(const std::function<bool()>& done, int timeoutMs);
// Runs pending events for about `ms` milliseconds.
void Pump(int ms);
// Called once a modal dialog is shown and its loop runs (the harness scripts it from here).
void SetModalStartHook(std::function<void(HWND)> hook);
// The screen rectangle of a window's client area (for screenshots).
bool ScreenRect(HWND window, RECT& rect);
// The lines a check box's or radio button's caption shows on the display now (0 for other windows).
int CaptionLines(HWND window);
// The screen rectangle of a combo box's dropped list as the display shows it; false while it is not shown.
bool DroppedListRect(HWND combo, RECT& rect);
// How the display draws a window's widget now: usable (it and every widget above it sensitive), and hovered
// (GTK's look for the widget under the pointer). False without a widget.
bool DrawnEnabled(HWND window);
bool DrawnHovered(HWND window);
// Shows a top-level window that is not a modal dialog (a test's parent window).
void ShowTopLevel(HWND window);
// A drag of text over a window as the display's drag would bring it, through the window's drop target on the
// display (false when it has none): over a client point with Ctrl held or not (the first one enters; the
// answer in `effect`), the drop there (`dropped`: the target took it), or away.
bool SimulateDragOver(HWND window, POINT client, const std::wstring& text, bool ctrl, DWORD& effect);
bool SimulateDrop(HWND window, POINT client, const std::wstring& text, bool ctrl, BOOL& dropped);
bool SimulateDragLeave(HWND window);
// The face a template or LOGFONT names, as installed here ("Tahoma" -> "DejaVu Sans").
const wchar_t* MapFaceName(const wchar_t* face);

}  // namespace amui
