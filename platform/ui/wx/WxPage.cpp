// A child dialog's panel: paints go to its record.
#include "platform/ui/wx/WxPage.h"

#include "platform/ui/wx/WxInput.h"

namespace amui::wxui {

Page::Page(wxWindow* parent, HWND h) : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL), m_h(h) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, [this](wxPaintEvent&) { PaintRecord(this, m_h); });
}

}  // namespace amui::wxui
