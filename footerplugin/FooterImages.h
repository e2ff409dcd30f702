// The footer rule's images for the host's rule editor: the bundle's bitmap 320 (32 pixels) or 321 (16 pixels)
// when a window system can decode it, else the plug-in's own drawing of the same image, made in code so that
// it needs neither the bundle nor a display. Magenta (0xFF00FF) stands for "transparent".
#pragma once

#include "platform/ui/UiTypes.h"
#include "platform/win/WinTypes.h"

class CBitmap;

constexpr UINT IDB_FOOTER_LARGE = 320;
constexpr UINT IDB_FOOTER_SMALL = 321;
constexpr COLORREF kFooterMaskColour = 0xFF00FF;

// FALSE for an id that is neither of the two.
BOOL LoadFooterImageStrip(UINT id, CBitmap& bitmap);
