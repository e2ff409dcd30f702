// The settings pages' tool tips: the tip of a control is the settings library's string whose id is the
// control's id; a control without such a string has none. A page enables tool tips and maps
// ON_NOTIFY_EX(TTN_NEEDTEXT, 0, ...) to a handler that returns AnswerControlToolTip(header).
#pragma once

#include "platform/ui/UiTypes.h"

BOOL AnswerControlToolTip(NMHDR* header);
