// The grid's stored colours and their system sources.
#include "Common/Gui/GridCtrl/GridColours.h"

// Text and fixed text both start from the window text colour, and each entry starts with the value
// in use equal to the value taken.
GridColours::GridColours(SystemColour system) : system_(std::move(system)) {
  const int sources[kCount] = {COLOR_WINDOWTEXT, COLOR_WINDOW, COLOR_WINDOWTEXT, COLOR_BTNFACE, COLOR_BTNSHADOW};
  for (int i = 0; i < kCount; ++i) {
    COLORREF value = system_(sources[i]);
    entries_[i] = Entry{sources[i], value, value};
  }
}

void GridColours::Reread() {
  for (Entry& entry : entries_) {
    // A colour set to exactly the value it was taken from counts as untouched and follows the
    // system again.
    if (entry.colour != entry.taken) continue;
    entry.taken = system_(entry.index);
    entry.colour = entry.taken;
  }
}
