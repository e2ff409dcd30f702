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

// Whether the block device (a partition: its disk) is marked removable in sysfs under `sysRoot`.
bool IsRemovableBlockDevice(unsigned int major, unsigned int minor, const std::string& sysRoot = "/sys");

// Whether a file can be created and removed in the folder (tried, not judged from permission bits).
bool IsFolderHasWriteAccess(LPCWSTR path);

// The network form of a folder on a mapped drive. With no drive mappings the path is kept: the result is
// the path and the return value 1 ("unchanged"); 0 ("converted") and 2 ("failed") never come.
int ConvertToUNCPath(const std::wstring& path, std::wstring& result);

// The whole check a settings page runs on a mail or queue folder before it keeps it, in this order:
// a folder path (else 3026); "/" appended when it ends in neither "/" nor "\"; not on a network mount
// and not on a fit medium (else 61520); writable (else 61512); its network form (kept here); no longer
// than amSubFolderUtils::CalcFolderPathMaxLen in bytes (else 61559, with `length` and `limit` for the
// message).
// 0 when it passes. `path` takes the appended separator whatever the outcome; the pages show the
// returned string id.
enum FolderCheckResult : UINT {
  FOLDER_CHECK_PASSED = 0,
  FOLDER_CHECK_INVALID_PATH = 3026,
  FOLDER_CHECK_NO_WRITE_ACCESS = 61512,
  FOLDER_CHECK_INVALID_DRIVE = 61520,
  FOLDER_CHECK_TOO_LONG = 61559,
};
UINT CheckMailFolder(std::wstring& path, int& length, int& limit);
