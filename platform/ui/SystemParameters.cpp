// SystemParametersInfo over the layer: the non-client metrics from the display's interface font.
#include "platform/ui/SystemParameters.h"

#include <cwchar>

#include "platform/ui/ScrollBar.h"
#include "platform/ui/UiConstants.h"
#include "platform/ui/WindowSystem.h"

namespace {
// Returns the window system's message font when there is one and it supplies one; otherwise it
// builds a fixed font, where the negative lfHeight of -12 asks for a 12-unit character height
// rather than a cell height.
LOGFONTW InterfaceFont() {
  LOGFONTW font{};
  amui::WindowSystem* system = amui::GetWindowSystem();
  if (system != nullptr && system->MessageFont(font)) return font;
  // Cleared again so that nothing MessageFont wrote before it returned false stays in the
  // fallback.
  font = LOGFONTW{};
  font.lfHeight = -12;
  font.lfWeight = FW_NORMAL;
  // Copies at most LF_FACESIZE - 1 characters, so the last element keeps the zero from the reset
  // and ends the name.
  std::wcsncpy(font.lfFaceName, L"Segoe UI", LF_FACESIZE - 1);
  return font;
}
}  // namespace

BOOL SystemParametersInfoW(UINT action, UINT param, LPVOID data, UINT) {
  if (action != SPI_GETNONCLIENTMETRICS || data == nullptr) return FALSE;
  auto* metrics = static_cast<NONCLIENTMETRICSW*>(data);
  // cbSize must match exactly, while param may be 0 or the same size.
  if (metrics->cbSize != sizeof(NONCLIENTMETRICSW) || (param != 0 && param != sizeof(NONCLIENTMETRICSW))) return FALSE;
  LOGFONTW font = InterfaceFont();
  *metrics = NONCLIENTMETRICSW{};
  // The whole record is zeroed first, so cbSize is restored here and iPaddedBorderWidth stays 0.
  metrics->cbSize = sizeof(NONCLIENTMETRICSW);
  metrics->iBorderWidth = 1;
  metrics->iScrollWidth = GetSystemMetrics(SM_CXVSCROLL);
  metrics->iScrollHeight = GetSystemMetrics(SM_CYHSCROLL);
  metrics->iCaptionWidth = metrics->iCaptionHeight = 22;
  metrics->iSmCaptionWidth = metrics->iSmCaptionHeight = 22;
  metrics->iMenuWidth = metrics->iMenuHeight = 19;
  metrics->lfCaptionFont = metrics->lfSmCaptionFont = metrics->lfMenuFont = font;
  metrics->lfStatusFont = metrics->lfMessageFont = font;
  return TRUE;
}
