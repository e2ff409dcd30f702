// A window over the others: paints, and for a window that is not a tool tip the pointer, go to its record.
#include "platform/ui/wx/WxPopup.h"

#include "platform/ui/WindowClasses.h"
#include "platform/ui/wx/WxInput.h"

namespace amui::wxui {

Popup::Popup(wxWindow* parent, HWND h) : wxPopupWindow(parent), m_h(h) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, [this](wxPaintEvent&) { PaintRecord(this, m_h); });
  if (h->className == L"tooltips_class32") return;
  BindPointer(this, [this](wxMouseEvent& e, UINT message) {
    if (IsLiveWindow(m_h)) PointerInput(m_h, e, message);
  });
}

}  // namespace amui::wxui
