// The queue editor's check of a browsed folder.
#include "monitor/queues/QueueFolderCheck.h"

#include "family/kyr/FolderChecks.h"
#include "family/kyr/amSubFolderUtils.h"
#include "platform/win/WinFile.h"

// limit is always set. length stays 0 unless the length check is reached, and path takes its
// network form only when every check passes.
UINT CheckBrowsedQueueFolder(std::wstring& path, bool localServer, int& length, int& limit) {
  length = 0;
  limit = amSubFolderUtils::CalcFolderPathMaxLen();
  bool isUNC = false;
  if (!IsValidFolderPath(path.c_str(), isUNC)) return QUEUE_FOLDER_NOT_A_FOLDER;
  // A UNC path skips the network-mount and drive-type checks.
  if (!isUNC) {
    if (!localServer && !IsDriveTypeRemote(path.c_str())) return QUEUE_FOLDER_NOT_ON_NETWORK;
    if (!IsValidDriveType(path.c_str())) return FOLDER_CHECK_INVALID_DRIVE;
  }
  if (!IsFolderHasWriteAccess(path.c_str())) return FOLDER_CHECK_NO_WRITE_ACCESS;
  std::wstring converted;
  ConvertToUNCPath(path, converted);  // never fails without drive mappings
  length = static_cast<int>(amwin::NativePath(converted).size());  // the limit counts bytes
  if (length > limit) return FOLDER_CHECK_TOO_LONG;
  path = converted;
  return 0;
}
