// An edit's text limit (EM_LIMITTEXT) and digits-only style (ES_NUMBER) on the display: what the user types,
// pastes or drops stops at the limit, and a digits-only edit refuses whatever holds another character, as in the
// system's edit box, while text the program sets is shown whole, however long (wx headers: .cpp files of this
// folder only).
#pragma once

#include <string>

#include "platform/ui/AfxWin.h"

class wxTextCtrl;

namespace amui::wxui {

// Holds the user's insertions into the widget to the record's limit and style, read at each insertion; the
// parent hears EN_MAXTEXT when an insertion is cut.
void BindTextLimit(HWND h, wxTextCtrl* text);
// Shows the program's text in the widget whole, past any limit.
void SetProgramText(wxTextCtrl* text, const std::wstring& value);

}  // namespace amui::wxui
