// The two messages the settings dialog sends a page: may it be left (non-zero keeps it shown), and OK
// (1 applied, 0 refused and the dialog stays open).
#pragma once

#include "platform/ui/UiConstants.h"

#ifndef WM_PAGE_QUERYLEAVE
#define WM_PAGE_QUERYLEAVE (WM_USER + 11)
#endif
#ifndef WM_PAGE_APPLY
#define WM_PAGE_APPLY (WM_USER + 12)
#endif

// A number typed into an edit as the pages read it: signed, empty or non-numeric text is 0.
class CWnd;
int ReadPageInt(const CWnd& page, int id);

// The page's up-down control spinId steps the number in edit editId within low..high: the edit is its buddy
// and takes the position as text (the templates name no buddy).
void AttachSpin(CWnd& page, int spinId, int editId, int low, int high);
