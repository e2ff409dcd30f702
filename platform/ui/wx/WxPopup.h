// The widget of a window over the others: a tool tip, or a window of its own class (a title tip) (wx headers:
// .cpp files of this folder only).
#pragma once

#include "platform/ui/AfxWin.h"

#include <wx/popupwin.h>

namespace amui::wxui {

// Drawn by the layer at screen coordinates; a title tip also takes the pointer's buttons and movements. wx owns
// the widget through its parent.
class Popup : public wxPopupWindow {
 public:
  Popup(wxWindow* parent, HWND h);

 private:
  HWND m_h;
};

}  // namespace amui::wxui
