// The settings dialog's page protocol: the two messages it sends a page (Common/Gui/PageMessages.h) and the
// helpers the pages share for their number fields.
#pragma once

#include "Common/Gui/PageMessages.h"

// A number typed into an edit as the pages read it: signed, empty or non-numeric text is 0.
class CWnd;
int ReadPageInt(const CWnd& page, int id);

// The value a page stores into an unsigned setting from a number it read as signed: a field the checks pass
// by (a limit switched off) may hold a typed sign, which must not wrap to four billion; the stored value stays.
unsigned UnsignedOrKept(int typed, unsigned stored);

// The page's up-down control spinId steps the number in edit editId within low..high, by `step` an arrow: the
// edit is its buddy and takes the position as text (the templates name no buddy).
void AttachSpin(CWnd& page, int spinId, int editId, int low, int high, int step = 1);

// A number field its switch has disabled never holds a value its range check refuses: the check would point at a
// field the user cannot change, and the page could not be left. Called whenever the switches set the enable
// states (at opening too): a disabled field outside low..high, or holding no number, takes `fallback`.
void KeepDisabledInRange(CWnd& page, int editId, int low, int high, int fallback);
