// The widget of a child dialog (a property page): a panel the layer paints (wx headers: .cpp files of this
// folder only).
#pragma once

#include "platform/ui/AfxWin.h"

#include <wx/panel.h>

namespace amui::wxui {

// Paints go to the record `h`; wx owns the widget through its parent.
class Page : public wxPanel {
 public:
  Page(wxWindow* parent, HWND h);

 private:
  HWND m_h;
};

}  // namespace amui::wxui
