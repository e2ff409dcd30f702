// The checks the settings pages run on a folder an administrator picks for mail (received mail, queues,
// certificates). There are no drive letters here: a folder is judged by the file system mounted under it.
#pragma once

#include <string>

#include "platform/win/WinTypes.h"

// An absolute path of an existing folder. `isUNC` is set false: there are no UNC names, a network folder
// is a local path on a network mount (IsDriveTypeRemote tells).
bool IsValidFolderPath(LPCWSTR path, bool& isUNC);

// Whether the file system holding the path (its nearest existing folder) is a network one: NFS,
// CIFS/SMB or sshfs.
bool IsDriveTypeRemote(LPCWSTR path);

// False when the path (its nearest existing folder) lies on memory (tmpfs, ramfs), on an optical medium
// (iso9660, udf) or on a removable block device; true on anything else that can be found.
bool IsValidDriveType(LPCWSTR path);

// Whether a file can be created and removed in the folder (tried, not judged from permission bits).
bool IsFolderHasWriteAccess(LPCWSTR path);

// The network form of a folder on a mapped drive. With no drive mappings the path is kept: the result is
// the path and the return value 1 ("unchanged"); 0 ("converted") and 2 ("failed") never come.
int ConvertToUNCPath(const std::wstring& path, std::wstring& result);
