// The SMTP properties page's preview of the receive service's greeting reply: the host line with the
// current date, then the greeting text's lines, each "220-" but the last "220 ", every line ending in CR LF.
#pragma once

#include <ctime>

#include "platform/afx/CString.h"

// The name "Use Windows Computer name" announces: the resolver's canonical name for the machine's host
// name, else the plain host name, else the computer name.
CString GreetingHostName();
// "Sat, 12 Dec 2026 21:30:05 +0530": local time of `when` with English names and the zone's own offset.
CString GreetingDate(time_t when);
// The preview for a host name, a greeting text (lines separated by CR LF) and a time.
CString BuildGreetingPreview(const CString& hostName, const CString& greetingText, time_t when);
