// Steps every registry function shares: finding what a handle names, checking its access, extending
// its path by a subkey text and checking names before they reach the file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/RegHandleTable.h"
#include "platform/registry/RegKeyNode.h"
#include "platform/registry/Registry.h"

namespace amreg {

inline LONG WinResult(DWORD error) { return static_cast<LONG>(error); }

// The key behind `handle`, which must have been opened with every right in `needed`.
// ERROR_INVALID_HANDLE or ERROR_ACCESS_DENIED otherwise.
LONG OpenedKey(HKEY handle, REGSAM needed, RegOpenKey& key);

// `path` extended by the parts of `subKey` (null or empty adds nothing). False on a malformed text or
// on a name that the file could not hold (a line break).
bool AppendSubPath(std::vector<std::wstring>& path, LPCWSTR subKey);

// A name that can be kept in the file: no line break in it.
bool StorableName(std::wstring_view name);

// The node of an open key: ERROR_KEY_DELETED when another caller removed it.
LONG FindOpenKey(const RegKeyNode& root, const RegOpenKey& key, const RegKeyNode*& node);
LONG FindOpenKey(RegKeyNode& root, const RegOpenKey& key, RegKeyNode*& node);

// Copies `text` and its terminator into a buffer of *cch characters; ERROR_MORE_DATA when it does not
// fit. On success *cch is the length without the terminator.
LONG CopyName(const std::wstring& text, LPWSTR buffer, LPDWORD cch);

}  // namespace amreg
