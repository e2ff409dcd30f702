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
// Runs the event loop until `done` holds or the time (ms) is up; returns done().
bool PumpUntil(const std::function<bool()>& done, int timeoutMs);
// Runs pending events for about `ms` milliseconds.
void Pump(int ms);
// The face a template or LOGFONT names, as installed here ("Tahoma" -> "DejaVu Sans").
const wchar_t* MapFaceName(const wchar_t* face);

}  // namespace amui
