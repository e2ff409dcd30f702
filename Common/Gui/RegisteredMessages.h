// The window messages the settings pages and controls register by name (the same number in the whole
// process): a link button tells its page that its target cannot be opened (wParam: the button's id), and the
// receive pages ask for more information about the true source setting.
#pragma once

#include "platform/ui/WinUser.h"

inline const UINT WM_LINK_CLICKED = RegisterWindowMessageW(L"WM_LINK_CLICKED");
inline const UINT WM_TRUESOURCE_MOREINFO = RegisterWindowMessageW(L"amMonitorDLLTrueSourceMoreInfo");
