// The file a list import reads: the open-file dialog of the list pages ("Text files (*.txt)|*.txt|All
// files (*.*)|*.*||", existing files only, read-only box hidden) starting in the program's folder.
#pragma once

#include "platform/afx/CString.h"

class CWnd;

// The chosen path; false when the dialog was cancelled.
bool ChooseImportFile(CWnd* parent, CString& path);
