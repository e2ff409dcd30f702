// printf-style and FormatMessage-style formatting with Windows rules, used by CString::Format,
// CString::FormatMessage, the resource bundles' message formatting and the trace log.
//
// printf rules as on Windows: in a wide format "%s" and "%c" take wide arguments and "%S"/"%C" narrow ones;
// in a narrow format the reverse. "%hs"/"%hc" are always narrow, "%ls"/"%lc"/"%ws" always wide.
// "%I64d", "%I32d", "%Id" give the argument's width; "%ld" is 32-bit as on Windows. A null string
// argument prints "(null)"; with a precision a string is never read past it. "%n" is refused: its pointer is
// taken and nothing is written through it. A conversion that is not one of these stays in the text as written.
//
// FormatMessage inserts: "%1".."%99" (an insert without "!fmt!" is a string of the format's width),
// "%1!d!", "%1!5d!", "%2!c!", "%1!s!", "%1!S!" (any printf conversion between the bangs), "%%" a percent,
// "%n" a CR LF, "%0" ends the message, "%." a dot, "%!" a bang, "%r" a CR, "%t" a tab. An insert whose
// argument was not given stays in the text as written. An insert with '*' takes its arguments in printf
// order from its own number on: "%1!*.*s!" reads the width from 1, the precision from 2 and the text from 3.
#pragma once

#include <cstdarg>
#include <string>
#include <vector>

namespace amwin {

std::wstring FormatV(const wchar_t* format, va_list args);
std::string FormatV(const char* format, va_list args);
std::wstring Format(const wchar_t* format, ...);
std::string Format(const char* format, ...);

// Inserts taken from a va_list, as FormatMessage does without FORMAT_MESSAGE_ARGUMENT_ARRAY: the types of
// the inserts decide how each argument is read, in order of insert number. `count` is how many arguments
// the caller passed (inserts above it stay as written); -1 trusts the format.
std::wstring FormatMessageV(const wchar_t* format, va_list args, int count = -1);
std::string FormatMessageV(const char* format, va_list args, int count = -1);

// Inserts all given as text: "%1!d!" then formats the text as it stands (the text is what goes in).
std::wstring FormatMessageStrings(const wchar_t* format, const std::vector<std::wstring>& inserts);

}  // namespace amwin
