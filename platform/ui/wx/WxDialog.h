// The widget of a top-level dialog (wx headers: .cpp files of this folder only).
#pragma once

#include "platform/ui/AfxWin.h"

#include <wx/dialog.h>

namespace amui::wxui {

// The layer paints it and places its controls; its keys go through the dialog keys first and its close box
// sends WM_CLOSE. Destroyed by the window system with the record's peer.
class Dialog : public wxDialog {
 public:
  Dialog(wxWindow* parent, HWND h);

 private:
  HWND m_h;
};

}  // namespace amui::wxui
