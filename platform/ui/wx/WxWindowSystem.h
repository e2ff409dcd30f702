// The window system over wxWidgets (GTK 3): the layer's WindowSystem on the display (wx headers: .cpp files of
// this folder only).
#pragma once

#include "platform/ui/AfxWin.h"
#include "platform/ui/wx/WxHoverTimer.h"
#include "platform/ui/wx/WxTimer.h"
#include "platform/ui/wx/WxWatch.h"

#include <wx/menu.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace amui::wxui {

// One exists while the display runs (StartWx to StopWx), installed as the layer's window system. It makes and
// destroys the peers, runs modal loops, owns the windows' timers and hover timers, and keeps the watcher.
class WxSystem : public WindowSystem {
 public:
  WndPeer* CreatePeer(HWND h) override;
  void DestroyPeer(HWND h) override;
  INT_PTR RunModal(HWND h) override;
  void EndModal(HWND h) override;
  void RunPaintOnly(const std::function<void(UINT, HWND)>& withheld) override;
  void KickPostedMessages() override;
  void StartTimer(HWND h, UINT_PTR id, UINT elapse) override;
  void StopTimer(HWND h, UINT_PTR id) override;
  SIZE MeasureText(const LOGFONTW& font, const std::wstring& text) override;
  TEXTMETRICW FontMetrics(const LOGFONTW& font) override;
  bool MessageFont(LOGFONTW& font) override;
  bool DecodeImage(const void* data, size_t size, PixelImage& out) override;
  POINT CursorPos() override;
  HWND WindowFromPoint(POINT screen) override;
  // GTK's own clipboard object serves and fetches the CLIPBOARD selection (UTF-8 text).
  bool SetClipboardText(const std::wstring& text) override;
  bool GetClipboardText(std::wstring& text) override;
  UINT TrackPopupMenu(HMENU menu, POINT screen, HWND owner) override;
  bool RunPrintJob(HWND owner, const std::wstring& document, PrintClient& client, const std::wstring& toFile) override;

  // The pointer moved over the record's widget: cursor and hover tracking.
  void TrackMotion(HWND h);
  // Stops every timer (before the display ends).
  void Clear();
  const DisplayWatcher& Watcher() const { return m_watcher; }
  void SetWatcher(DisplayWatcher watcher) { m_watcher = std::move(watcher); }

 private:
  static void FillMenu(wxMenu& target, HMENU menu);
  bool m_kicked = false;
  std::map<std::pair<HWND, UINT_PTR>, std::unique_ptr<Timer>> m_timers;
  std::map<HWND, std::unique_ptr<HoverTimer>> m_hover;
  DisplayWatcher m_watcher;
};

// The running window system; null while the display does not run.
WxSystem* RunningSystem();
// The pointer moved over a record's widget (no effect without a running system).
void Motion(HWND h);
// Tells the watcher of an input event the display delivered.
void NoteDelivered(DeliveredInput input);

}  // namespace amui::wxui
