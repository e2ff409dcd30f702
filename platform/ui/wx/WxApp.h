// The wx application object of the display (wx headers: .cpp files of this folder only).
#pragma once

#include <wx/app.h>

namespace amui::wxui {

// wx needs one; the layer keeps no state in it. StartWx hands it to wx, which deletes it at the end.
class App : public wxApp {
 public:
  bool OnInit() override;
};

}  // namespace amui::wxui
