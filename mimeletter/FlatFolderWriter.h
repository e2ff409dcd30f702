// Writes archive members into one folder, flat, counting bytes against the limits as they are written. One
// member is open at a time; a member not finished (a limit, a read error, destruction) is deleted. Owns the open
// file of the current member; the folder and the finished files are the caller's. Made with an empty folder the
// writer only counts (an archive test reads every member without writing).
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "mimeletter/ArchiveExtractor.h"

namespace mimeletter {

class FlatFolderWriter {
 public:
  FlatFolderWriter(std::wstring folder, const ArchiveLimits& limits);
  FlatFolderWriter(const FlatFolderWriter&) = delete;
  FlatFolderWriter& operator=(const FlatFolderWriter&) = delete;
  ~FlatFolderWriter();

  // Starts a member named (in the archive) `name`: kArchiveExtracted, kArchiveTooManyEntries, kArchiveNoResources
  // when the process is out of descriptors or the disk of room, or kArchiveNotOpened when no file could be made
  // in the folder.
  int Begin(const std::wstring& name);
  // Appends bytes: kArchiveExtracted, a limit's code, kArchiveNoResources when the disk is full, or
  // kArchiveNotOpened on another write error; any code but the first deletes the member.
  int Write(const void* data, size_t size);
  // Closes the member, with its modification time (0: leave it) and, when `readOnly`, without write permission.
  // Returns the member's path.
  std::wstring Finish(time_t modified, bool readOnly);
  // Deletes the member being written.
  void Abandon();

  uint32_t Members() const { return m_members; }
  // The system error of the last kArchiveNoResources (no descriptor or room for a member's file).
  int SystemError() const { return m_error; }
  uint64_t TotalBytes() const { return m_total; }

 private:
  // The result of a failed create or write with `error`.
  int Failed(int error);

  std::wstring m_folder;
  ArchiveLimits m_limits;
  bool m_open = false;
  int m_fd = -1;
  std::string m_path;  // native path of the open member
  uint64_t m_entryBytes = 0;
  uint64_t m_total = 0;
  uint32_t m_members = 0;
  int m_error = 0;
};

}  // namespace mimeletter
