// The receive policy's way to the service log: one message-table entry of the InboundGate_res bundle with
// its inserts, built only when the log thread takes the category. Inserts follow the entry's FormatMessage
// syntax: "%1" takes a const wchar_t*, "%2!d!" an int.
#pragma once

#include "platform/win/WinTypes.h"

namespace inboundgate {

// Categories of the policy's records: refusals and warnings, and information about a connection.
constexpr UINT kLogCategoryWarning = 0x0C;
constexpr UINT kLogCategoryInformation = 0x17;
constexpr UINT kLogSeverityWarning = 2;
constexpr UINT kLogSeverityInformation = 3;

// The loaded InboundGate_res bundle, else the library's own module (whose texts are that same bundle).
HMODULE messageModule();

// Nothing happens when the log thread rejects `category`; logging never fails to the caller.
void logMessage(HMODULE module, UINT category, UINT severity, DWORD messageId, ...);

// logMessage with the policy's module, and category and severity chosen by the id's severity bits.
void logPolicyMessage(DWORD messageId, ...);

}  // namespace inboundgate
