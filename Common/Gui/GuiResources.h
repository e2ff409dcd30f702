// The settings library's own resources (the amMonitorDll bundle): its dialog templates and string table.
#pragma once

#include "platform/afx/CString.h"
#include "platform/win/WinTypes.h"

// The bundle, opened on first use from the installation's resource folder and kept open; null when missing.
HMODULE amGuiResources();
// String `id` of the settings library's string table; empty when it has none.
CString LoadResString(UINT id);
