// The two messages the settings dialog sends a page: may it be left (non-zero keeps it shown), and OK
// (1 applied, 0 refused and the dialog stays open). Here, below the settings dialog, so that pages made by
// other libraries (a sender-authentication check's page) answer them too.
#pragma once

#include "platform/ui/UiConstants.h"

#ifndef WM_PAGE_QUERYLEAVE
#define WM_PAGE_QUERYLEAVE (WM_USER + 11)
#endif
#ifndef WM_PAGE_APPLY
#define WM_PAGE_APPLY (WM_USER + 12)
#endif
