// The wx application object of the display: nothing to set up, the window system does the rest.
#include "platform/ui/wx/WxApp.h"

namespace amui::wxui {

bool App::OnInit() { return true; }

}  // namespace amui::wxui
