// Input withheld from every window while the display paints (wx headers: .cpp files of this folder only).
#pragma once

#include "platform/ui/AfxWin.h"

#include <wx/event.h>
#include <wx/eventfilter.h>

#include <functional>

namespace amui::wxui {

// While it lives, input and timer ticks are withheld from every window: button presses and focus changes
// go to the callback instead, the rest is dropped. Returning "processed" also keeps GTK's own handling
// (a native button's press, an entry's keys) from running. The callback must outlive the filter.
class PaintOnlyFilter : public wxEventFilter {
 public:
  explicit PaintOnlyFilter(const std::function<void(UINT, HWND)>& withheld);
  ~PaintOnlyFilter() override;
  PaintOnlyFilter(const PaintOnlyFilter&) = delete;
  PaintOnlyFilter& operator=(const PaintOnlyFilter&) = delete;

  int FilterEvent(wxEvent& event) override;

 private:
  static UINT Withheld(wxEventType type);

  const std::function<void(UINT, HWND)>& m_withheld;
};

}  // namespace amui::wxui
