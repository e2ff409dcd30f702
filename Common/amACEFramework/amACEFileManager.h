// Opens the message files of sessions and remembers every file it opened, so that the service can close all
// of them at shutdown even while sessions are still alive.
#pragma once

#include <map>
#include <mutex>

#include "platform/win/WinTypes.h"

class amACEFileManager {
 public:
  // The flag with which callers ask for asynchronous use; files here always serve the proactor, so it is
  // accepted and dropped.
  static constexpr int kOverlappedFlag = 0x40000000;

  // The one file manager of the process.
  static amACEFileManager& Instance();

  amACEFileManager() = default;
  // Frees the record without closing files (at exit they go with the process).
  ~amACEFileManager() = default;
  amACEFileManager(const amACEFileManager&) = delete;
  amACEFileManager& operator=(const amACEFileManager&) = delete;

  // open(2) flags; new files get mode 0640. The handle, or -1 with errno set.
  int OpenFile(LPCWSTR lpszPath, int flags);
  // Closes a handle this manager opened and sets it to -1; false when it is unknown (the handle is left as
  // it is) or the close failed (errno set).
  bool CloseFile(int& handle);
  // Gives up a handle this manager opened: the caller owns it from now on (CloseAll no longer closes it) and
  // `handle` becomes -1. The handle, or -1 when it is unknown (`handle` is then left as it is).
  int DetachFile(int& handle);
  void CloseAll();
  // Files open through the manager.
  size_t GetOpenCount() const;

 private:
  mutable std::mutex m_Mutex;
  std::map<int, int> m_FileMap;
};
