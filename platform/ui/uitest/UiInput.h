// Real keyboard and pointer input for the harness (the wx half of uitest).
#pragma once

#include "platform/ui/UiTypes.h"

namespace uitest {

// Moves the X pointer to the screen's far corner, where no test places a window, without waiting for the
// display to tell the windows it left.
void ParkPointer();

}  // namespace uitest
