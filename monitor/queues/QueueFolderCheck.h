// The queue editor's check of a folder picked with Browse. It differs from the settings pages' folder check:
// a path that is no folder draws 1379 (a full path is wanted), and a console of a remote server may only take
// folders on a network mount (61535) before the medium is judged (61520); then write access (61512) and the
// length the rules service can build below it (61559). Nothing is appended to the path.
#pragma once

#include <string>

#include "platform/win/WinTypes.h"

enum QueueFolderRefusal : UINT {
  QUEUE_FOLDER_NOT_A_FOLDER = 1379,
  QUEUE_FOLDER_NOT_ON_NETWORK = 61535,
};

// 0 when `path` passes, else the string id of the refusal (a QueueFolderRefusal or a FolderCheckResult);
// `length` and `limit` for 61559. `path` takes the folder's network form (kept here: there are no mapped
// drives).
UINT CheckBrowsedQueueFolder(std::wstring& path, bool localServer, int& length, int& limit);
