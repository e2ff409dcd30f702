// The receive service's one way to write a message-table log record, and the module that holds its messages.
// Kept apart from the admin request handler so that a file that only logs does not pull in the pipe.
#pragma once

#include <string>

#include "family/ordalogging/LogCategories.h"  // the categories and severities its callers pass
#include "platform/win/WinTypes.h"

// Writes message `messageId` of `module` with the insertion arguments when `categoryMask` is enabled.
void LogResourceMessage(HMODULE module, UINT categoryMask, UINT level, DWORD messageId, ...);
// Whether a record of `categoryMask` would be written: asked first where its insertions cost something to make.
bool IsLogCategoryEnabled(UINT categoryMask);
// The module that holds the service's message table: the loaded library at `path`, else the loaded module
// named `fallbackName`, else the program's own.
HMODULE GetMessageModuleHandle(const std::wstring& fallbackName, const std::wstring& path);
// GetMessageModuleHandle for the resource-only library "\ORDARCV_res.dll".
HMODULE GetReceiveMessageModule();
