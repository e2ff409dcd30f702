// The folder field of a settings page (received mail, queues, working folders): the check a page runs on
// it before it keeps it, and the Browse loop. The check is family/kyr's CheckMailFolder with the pages'
// messages: 3026 not a folder, 61520 on memory, an optical medium or a removable disk, 61512 not
// writable, 61559 too long for what the services create below it; each refusal shows its message with the
// exclamation icon and puts the focus on the field. There are no mapped drives here, so the notices of a
// network drive converted to its UNC form (61515, 61517) never come.
#pragma once

#include <string>

#include "platform/afx/CString.h"
#include "platform/win/WinTypes.h"

class CWnd;

// The message of a folder check's refusal `id` (a FolderCheckResult or another string of the checks): 61512
// names the path, 61559 gives the length and the limit, any other is the string as it stands.
CString FolderRefusalText(UINT id, const std::wstring& path, int length, int limit);

// True when `folder` passes; then it holds the checked path, ending in "/", and so does the edit `editId`.
bool CheckFolderField(CWnd& page, int editId, CString& folder);

// The same check for a folder that files are only written into (no service builds folders below it): a
// path of any length passes.
bool CheckOutputFolderField(CWnd& page, int editId, CString& folder);

// Opens the folder browser on the edit's text; after each OK the chosen folder goes through
// CheckFolderField, and the browser opens again until one passes (true) or the user cancels (false,
// the field unchanged).
bool BrowseFolderField(CWnd& page, int editId, CString& folder);

// Whether a folder field names the stored folder. Exact: the file system tells letter case apart, so
// "/q/Held/" and "/q/held/" are two folders and a change between them must be kept.
inline bool SameFolder(const CString& field, const CString& stored) { return field.Compare(stored) == 0; }
