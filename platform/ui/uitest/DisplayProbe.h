// What the display shows of a window, read for tests: where it is, how its widget is drawn, and a top-level
// window shown for a test. Test programs only (amuitest); the layer's own code never asks.
#pragma once

#include <vector>

#include "platform/ui/UiTypes.h"
#include "platform/ui/WindowSystem.h"

namespace amui {

// The screen rectangle of a window's client area (for screenshots).
bool ScreenRect(HWND window, RECT& rect);
// The lines a check box's or radio button's caption shows on the display now (0 for other windows).
int CaptionLines(HWND window);
// The screen rectangle of a combo box's dropped list as the display shows it; false while it is not shown.
bool DroppedListRect(HWND combo, RECT& rect);
// How the display draws a window's widget now: usable (it and every widget above it sensitive), and hovered
// (GTK's look for the widget under the pointer). False without a widget.
bool DrawnEnabled(HWND window);
bool DrawnHovered(HWND window);
// The icons the display's top-level window of a window carries (GTK's icon list), as pixels; none without.
std::vector<PixelImage> WindowIcons(HWND window);
// Shows a top-level window that is not a modal dialog (a test's parent window).
void ShowTopLevel(HWND window);

}  // namespace amui
