// The system's text for the calling thread's last error, for messages that show why a system call failed.
#pragma once

#include "platform/afx/CString.h"

// The text the system gives for GetLastError(); empty for 0 or a code without a text.
CString GetLastErrorText();
