// Message boxes and file dialogs as the display shows them (GTK's own dialogs).
#pragma once

#include "platform/ui/AfxWin.h"
#include "platform/ui/CFileDialog.h"

namespace amui::wxui {

// The box for the request, modal; the button chosen as IDOK, IDCANCEL, IDYES or IDNO.
int DisplayBox(const MessageBoxRequest& request);
// GTK's file dialog for the request; the path and filter chosen, or not ok.
FileDialogAnswer DisplayFile(const FileDialogRequest& request);

}  // namespace amui::wxui
