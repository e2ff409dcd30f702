// An address entry's text read as an IP address: the entry dialogs show an all-digits-and-dots text in their
// IP control and anything else in their text box, and write the control's fields back as an address or prefix.
#pragma once

#include <array>

#include "platform/afx/CString.h"
#include "platform/win/WinTypes.h"

// Whether the text holds only digits and dots (an empty text does).
bool OnlyDigitsAndDots(const CString& text);

// The text cut at each "." into the first four fields, each its number's low byte; an empty or missing field
// is 0, fields after the fourth are ignored.
std::array<BYTE, 4> DottedFields(const CString& text);

// The entry an IP control's fields make: the first `typed` fields (a blank one among them is 0) without their
// trailing zero fields, as "a", "a.b", "a.b.c" or "a.b.c.d"; empty when none of them is non-zero.
CString DottedPrefix(const std::array<BYTE, 4>& fields, int typed);
