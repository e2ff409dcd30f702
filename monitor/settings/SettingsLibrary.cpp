// The settings library's load: its resource bundle is opened once, as the system's library loads its
// resource-only library beside it; the pages of the linked page libraries have registered themselves by then.
#include "Common/Gui/GuiResources.h"

namespace {
struct LibraryEntry {
  LibraryEntry() { amGuiResources(); }
} entry;
}  // namespace
