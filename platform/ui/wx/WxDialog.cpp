// A top-level dialog's widget: the dialog keys, WM_CLOSE from the close box, paints, and no wx layout.
#include "platform/ui/wx/WxDialog.h"

#include "platform/ui/WindowClasses.h"
#include "platform/ui/wx/WxInput.h"

namespace amui::wxui {

Dialog::Dialog(wxWindow* parent, HWND h)
    : wxDialog(parent, wxID_ANY, h->text, wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
      m_h(h) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_CHAR_HOOK, &HandleCharHook);
  // The layer places every control itself: keep wx from stretching a lone child over the client area.
  Bind(wxEVT_SIZE, [](wxSizeEvent&) {});
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) {
    if (IsLiveWindow(m_h)) Send(m_h, WM_CLOSE, 0, 0);
  });
  Bind(wxEVT_PAINT, [this](wxPaintEvent&) { PaintRecord(this, m_h); });
}

}  // namespace amui::wxui
