// Unique file names made from a fresh GUID: prefix + GUID (36 upper-case characters without braces) +
// "." + extension, for example "o3F2504E0-4F89-41D3-9A0C-0305E82C3301.msg".
#pragma once

#include <string>

#include "platform/win/Guid.h"
#include "platform/win/WinTypes.h"

// The name, and the GUID it was made from (the message id of a received message). With a `folder` the
// name is also free in that folder at the time of the call; an empty folder skips that check.
// `extension` may be given with or without its dot; an empty one gives a name without a dot.
// False (last error set) only when no GUID could be made or no free name found.
bool GenerateUniqueFileName(std::wstring& name, GUID& guid, LPCWSTR prefix, LPCWSTR folder, LPCWSTR extension);
bool GenerateUniqueFileName(std::wstring& name, LPCWSTR folder, LPCWSTR prefix, LPCWSTR extension);
