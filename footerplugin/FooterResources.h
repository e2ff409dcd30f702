// The footer plug-in's resources: the bundle amFooterPlugin_res (its texts, the pages' dialog templates and
// images), opened on first use from the installation's resource folder and kept open, and the plug-in's own
// copies of its texts and page templates, which serve whatever the bundle lacks (everything, when there is no
// bundle).
#pragma once

#include "platform/afx/CString.h"
#include "platform/win/WinTypes.h"

// Null when the bundle is missing or cannot be read.
HMODULE amFooterResources();
// Text `id` of the plug-in's string table; empty for an id the plug-in does not have.
CString LoadFooterString(UINT id);
// The plug-in's own copy of page template 540 or 548 (static text); null for other ids.
const wchar_t* BuiltInFooterTemplate(UINT id);
