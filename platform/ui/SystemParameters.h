// The system-wide settings windows read through SystemParametersInfo: the non-client metrics, whose message
// font is the one the display uses for its own texts.
#pragma once

#include "platform/ui/UiTypes.h"

#define SPI_GETNONCLIENTMETRICS 0x0029u

struct NONCLIENTMETRICSW {
  UINT cbSize;
  int iBorderWidth;
  int iScrollWidth;
  int iScrollHeight;
  int iCaptionWidth;
  int iCaptionHeight;
  LOGFONTW lfCaptionFont;
  int iSmCaptionWidth;
  int iSmCaptionHeight;
  LOGFONTW lfSmCaptionFont;
  int iMenuWidth;
  int iMenuHeight;
  LOGFONTW lfMenuFont;
  LOGFONTW lfStatusFont;
  LOGFONTW lfMessageFont;
  int iPaddedBorderWidth;
};
typedef NONCLIENTMETRICSW NONCLIENTMETRICS;

// SPI_GETNONCLIENTMETRICS fills a NONCLIENTMETRICSW whose cbSize is set (`param` as large, or 0): the fonts are
// the display's interface font (without one, "Segoe UI" 12 pixels), the sizes the layer's own. Any other action,
// or a record of another size, is FALSE.
BOOL SystemParametersInfoW(UINT action, UINT param, LPVOID data, UINT winIni);
#define SystemParametersInfo SystemParametersInfoW
