// A drag of text over a window as the display's drag would bring it, through the window's drop target on the
// display, for tests (the display cannot be made to drag). Test programs only.
#pragma once

#include <string>

#include "platform/ui/UiTypes.h"

namespace amui {

// Over a client point with Ctrl held or not (the first one enters; the answer in `effect`), the drop there
// (`dropped`: the target took it), or away. False when the window has no drop target on the display.
bool SimulateDragOver(HWND window, POINT client, const std::wstring& text, bool ctrl, DWORD& effect);
bool SimulateDrop(HWND window, POINT client, const std::wstring& text, bool ctrl, BOOL& dropped);
bool SimulateDragLeave(HWND window);

}  // namespace amui
