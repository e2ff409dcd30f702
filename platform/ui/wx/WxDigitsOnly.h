// A digits-only edit (ES_NUMBER) on the display: a typed character other than 0-9 and a paste holding one are
// refused before they reach the widget, so that the selection they would replace stays, as in the system's edit
// box (wx headers: .cpp files of this folder only).
#pragma once

#include "platform/ui/AfxWin.h"

#include <glib.h>

class wxTextCtrl;

namespace amui::wxui {

// Whether the record's style refuses the UTF-8 text (`bytes` long, -1: to its end) the user adds.
bool RefusedAsNotDigits(HWND h, const gchar* text, gint bytes);
// Refuses, for as long as the record's style asks, the keys and pastes that would add anything but digits.
void BindDigitsOnly(HWND h, wxTextCtrl* text);

}  // namespace amui::wxui
