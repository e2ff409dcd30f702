// The system's texts for Windows error numbers and common HRESULTs, as FormatMessage's
// FORMAT_MESSAGE_FROM_SYSTEM gives them: one sentence ending in CR LF.
#pragma once

#include "platform/win/WinTypes.h"

namespace amres {

// Null when there is no text for the number. A Win32 HRESULT (0x8007xxxx) has the text of its error number.
const wchar_t* SystemMessageText(DWORD code);

}  // namespace amres
