// The file a list import reads: the open-file dialog of the list pages ("Text files (*.txt)|*.txt|All
// files (*.*)|*.*||", existing files only, read-only box hidden) starting in the program's folder, and the
// reading of the chosen file with its refusals shown.
#pragma once

#include "platform/afx/CString.h"

class CWnd;

// The chosen path; false when the dialog was cancelled.
bool ChooseImportFile(CWnd* parent, CString& path);
// The chosen file's whole text (ReadImportText). A file that cannot be read, or a name that holds no regular
// file, is reported in a message box and gives false: the import then changes nothing.
bool ReadChosenImportFile(const CString& path, CString& text);
