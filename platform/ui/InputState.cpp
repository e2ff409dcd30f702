// Key state and pointer capture.
#include "platform/ui/InputState.h"

#include <bitset>

#include "platform/ui/UiConstants.h"
#include "platform/ui/WindowClasses.h"

namespace {

// A function-local static, so the table exists on first use whatever the order of static
// initialization; one bit per virtual-key code 0 to 255.
std::bitset<256>& Keys() {
  static std::bitset<256> keys;
  return keys;
}

// May point at a destroyed window; GetCapture clears it on the next read.
HWND g_capture = nullptr;

}  // namespace

SHORT GetKeyState(int virtualKey) {
  // Codes outside 0 to 255 always read as up.
  if (virtualKey < 0 || virtualKey > 255) return 0;
  bool down = Keys().test(static_cast<size_t>(virtualKey));
  // The left/right forms of the modifiers follow the plain ones.
  if (!down && (virtualKey == 0xA0 || virtualKey == 0xA1)) down = Keys().test(VK_SHIFT);
  if (!down && (virtualKey == 0xA2 || virtualKey == 0xA3)) down = Keys().test(VK_CONTROL);
  // Only the high bit is ever set.
  return down ? static_cast<SHORT>(0x8000) : 0;
}

// Reads the same table as GetKeyState.
SHORT GetAsyncKeyState(int virtualKey) { return GetKeyState(virtualKey); }

HWND SetCapture(HWND window) {
  HWND previous = GetCapture();
  // Setting the holder again sends nothing.
  if (previous == window) return previous;
  // A window that is not live clears the capture, and the previous holder is still told.
  g_capture = amui::IsLiveWindow(window) ? window : nullptr;
  if (amui::IsLiveWindow(previous)) {
    if (previous->peer != nullptr) previous->peer->Capture(false);
    // lParam carries the new holder, or null; the old peer drops capture before the new peer takes
    // it.
    amui::Send(previous, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(g_capture));
  }
  if (g_capture != nullptr && g_capture->peer != nullptr) g_capture->peer->Capture(true);
  return previous;
}

BOOL ReleaseCapture() {
  HWND previous = GetCapture();
  g_capture = nullptr;
  // With no holder, nothing is sent, yet TRUE is returned.
  if (previous != nullptr) {
    if (previous->peer != nullptr) previous->peer->Capture(false);
    amui::Send(previous, WM_CAPTURECHANGED, 0, 0);
  }
  return TRUE;
}

HWND GetCapture() {
  if (g_capture != nullptr && !amui::IsLiveWindow(g_capture)) g_capture = nullptr;
  return g_capture;
}

namespace amui {

void NoteKeyState(UINT virtualKey, bool down) {
  // Codes 256 and above are ignored.
  if (virtualKey < 256) Keys().set(virtualKey, down);
}

void NoteModifiers(bool ctrl, bool shift, bool alt) {
  Keys().set(VK_CONTROL, ctrl);
  Keys().set(VK_SHIFT, shift);
  Keys().set(VK_MENU, alt);
}

void ResetKeyState() { Keys().reset(); }

void CaptureLost(HWND window) {
  // A window that no longer holds the capture hears nothing; its peer is not told, since the
  // display already took it.
  if (GetCapture() != window) return;
  g_capture = nullptr;
  Send(window, WM_CAPTURECHANGED, 0, 0);
}

}  // namespace amui
