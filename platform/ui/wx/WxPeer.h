// The peer of a window record on the display: the widget that shows it, kept in step with the record
// (wx headers: .cpp files of this folder only).
#pragma once

#include "platform/ui/AfxWin.h"

#include <wx/window.h>

#include <unordered_map>

namespace amui::wxui {

// Made and deleted by the window system with the record's peer. It points at its widget, which wx owns: the
// window system destroys it with the peer, and a change of kind (owner-drawn or not) replaces it.
class WxPeer : public WndPeer {
 public:
  WxPeer(HWND h, wxWindow* window) : m_h(h), m_window(window) {}
  ~WxPeer() override = default;
  wxWindow* Window() const { return m_window; }
  void SetWindow(wxWindow* w) { m_window = w; }

  void Changed(Change what) override;
  CDC* CreateClientDC() override;
  void Update() override;
  void SetCursor(HCURSOR cursor) override;
  POINT ClientOrigin() override;
  void HoverRequested() override;
  void DropTargetChanged() override;
  void Capture(bool on) override;

 private:
  struct DcOwner;
  HWND m_h;
  wxWindow* m_window;
};

// Every widget that shows a record, and its record.
std::unordered_map<wxWindow*, HWND>& ByWindow();
// The record a widget, or the nearest widget above it, shows; null for none.
HWND RecordOf(wxWindow* window);

}  // namespace amui::wxui
