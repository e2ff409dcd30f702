// Input state the windows can ask about: each key's up or down state as the input carried it (key messages
// fed through the layer and the window system's key events, whose modifier flags also count), and which
// window holds the pointer capture. Process-wide, as on the system: one GUI thread.
#pragma once

#include "platform/ui/UiTypes.h"

#define WM_CAPTURECHANGED 0x0215u

// The key's state: the high bit (0x8000, a negative SHORT) while it is down.
SHORT GetKeyState(int virtualKey);
SHORT GetAsyncKeyState(int virtualKey);

// Pointer capture: mouse messages go to that window, in its client coordinates, wherever the pointer is.
// Giving up the capture (or losing it to the display) sends the window WM_CAPTURECHANGED.
HWND SetCapture(HWND window);
BOOL ReleaseCapture();
HWND GetCapture();

namespace amui {
// A key went down or up (for the input paths of the layer and the window system).
void NoteKeyState(UINT virtualKey, bool down);
// Ctrl, Shift and Alt as an input event's modifier flags report them.
void NoteModifiers(bool ctrl, bool shift, bool alt);
// Forgets every held key (focus left the application, a test starts afresh).
void ResetKeyState();
// The display took the capture away (another application, a pop-up): the window hears WM_CAPTURECHANGED.
void CaptureLost(HWND window);
}  // namespace amui
