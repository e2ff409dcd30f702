// The seam between the window layer and a display. The layer keeps every window's state itself (WndRecord);
// a window system gives windows a visible peer, runs modal loops and timers, measures text and decodes images.
// Without one (no display) windows exist as state only: dispatch, templates, data exchange and each control's
// rules work unchanged, text is measured with a fixed-pitch model and nothing is shown.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/UiTypes.h"

class CDC;
namespace amui {
class PrintClient;
}

namespace amui {

// What a peer is told after the layer changed a window's state.
enum class Change { Text, Enabled, Visible, Rect, Style, Font, Check, Items, Selection, Image, Focus, Redraw, ScrollBars, Dropped, Raise };

class WndPeer {
 public:
  virtual ~WndPeer() = default;
  virtual void Changed(Change what) = 0;
  // A DC that draws on the window now, outside a paint (measuring mostly); the caller deletes it.
  virtual CDC* CreateClientDC() = 0;
  virtual void Update() = 0;
  virtual void SetCursor(HCURSOR cursor) = 0;
  // Screen position of the client area's top-left corner.
  virtual POINT ClientOrigin() = 0;
  // TrackMouseEvent asked for a hover notice: the hover time starts now.
  virtual void HoverRequested() = 0;
  // The window takes (or gives up) the pointer capture.
  virtual void Capture(bool) {}
  // A drop target was registered on the window or revoked (WndRecord::dropTarget).
  virtual void DropTargetChanged() {}
};

struct PixelImage {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> argb;  // row-major, 0xAARRGGBB
};

class WindowSystem {
 public:
  virtual ~WindowSystem() = default;
  // Gives a window (and, for a top-level window, nothing else yet) its peer; children follow one by one.
  virtual WndPeer* CreatePeer(HWND window) = 0;
  virtual void DestroyPeer(HWND window) = 0;
  // Runs the window's modal loop until EndDialog; returns the dialog's result.
  virtual INT_PTR RunModal(HWND dialog) = 0;
  virtual void EndModal(HWND dialog) = 0;
  // Drain the posted-message queue soon, from the event loop.
  virtual void KickPostedMessages() = 0;
  virtual void StartTimer(HWND window, UINT_PTR id, UINT elapse) = 0;
  virtual void StopTimer(HWND window, UINT_PTR id) = 0;
  virtual SIZE MeasureText(const LOGFONTW& font, const std::wstring& text) = 0;
  virtual TEXTMETRICW FontMetrics(const LOGFONTW& font) = 0;
  // The display's interface font (its face and em in pixels), for the system's message font; false for none.
  virtual bool MessageFont(LOGFONTW&) { return false; }
  virtual bool DecodeImage(const void* data, size_t size, PixelImage& out) = 0;
  virtual POINT CursorPos() = 0;
  virtual HWND WindowFromPoint(POINT screen) = 0;
  virtual bool SetClipboardText(const std::wstring& text) = 0;
  virtual bool GetClipboardText(std::wstring& text) = 0;
  // Runs a print job (PrintJob.h): the print dialog, or with `toFile` none and a PDF file as the printer.
  virtual bool RunPrintJob(HWND, const std::wstring&, PrintClient&, const std::wstring&) { return false; }
  // Shows a popup menu and returns the chosen command (0 = none).
  virtual UINT TrackPopupMenu(HMENU menu, POINT screen, HWND owner) = 0;
  // One round of RunPaintOnly (WinUser.h): what the display has queued, input withheld.
  virtual void RunPaintOnly(const std::function<void(UINT message, HWND window)>&) {}
};

// The installed window system, or null (state only).
WindowSystem* GetWindowSystem();
void SetWindowSystem(WindowSystem* system);

}  // namespace amui
