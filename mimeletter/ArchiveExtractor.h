// Unpacking one archive file into one folder, flat and within limits: the code that the general archive engine
// (CDecomp) and the RAR extractor program share.
//
// Every member lands directly in the folder under the cleaned last component of its name ("", "." and ".." become
// "DataFile", a name already taken gets a free variant, the path stays within 260 characters). Only regular files
// are written (a hard link becomes a copy of its target); links, devices, FIFOs and folders are never created,
// and no file is ever opened through a link. Limits are checked on the sizes the headers declare and again on the
// bytes actually written: at a limit the unfinished member is deleted and the walk stops. An encrypted member
// that cannot be opened stops everything before the first byte is written.
//
// The caller owns the folder (it must exist) and what lands in it; nothing here outlives a call.
#pragma once

#include <cerrno>
#include <cstdint>
#include <string>

namespace mimeletter {

struct ArchiveLimits {
  uint32_t maxEntries = 1000;            // members written (folders and links do not count)
  uint64_t maxEntryBytes = 102400000;    // one member, uncompressed
  uint64_t maxTotalBytes = 512000000;    // all members together
  uint64_t cpuDeadline = 0;              // on the calling thread's CPU clock, in nanoseconds; 0: none
};

// What one extraction wrote: bytes (those of members deleted again at a limit included) and members kept.
struct ArchiveUsage {
  uint64_t bytes = 0;
  uint32_t members = 0;
  int systemError = 0;  // the errno behind kArchiveNoResources
};

// Whether a system error means the process ran short (descriptors, memory, room) rather than that the file is bad.
inline bool IsResourceShortage(int error) {
  return error == EMFILE || error == ENFILE || error == ENOMEM || error == ENOSPC || error == EDQUOT;
}

// Which readers may take the file: the general engine's formats (ZIP, 7z, tar plain or with gzip, bzip2 or xz,
// single gzip/bzip2/xz files, LHA, CAB), or RAR (version 4 and 5) alone.
enum class ArchiveFormats { General, Rar };

// Results. Below 1000: 0 success, anything else a failure after which what was written stays.
enum ArchiveResult : int {
  kArchiveExtracted = 0,       // every member written (also an archive without members)
  kArchiveNotOpened = 1,       // not an archive of the given formats, unreadable, or the folder is unusable
  kArchiveDataError = 2,       // damaged data or headers part way; the members before it were written
  kArchiveNoResources = 3,     // the archive or a member's file could not be opened or written for want of
                               // descriptors, memory or room: nothing can be said about the archive
  kArchiveTooManyEntries = 1000,
  kArchiveEntryTooLarge = 1001,
  kArchiveTotalTooLarge = 1002,
  kArchiveTimeSpent = 1003,    // the CPU time given ran out
  kArchiveEncrypted = 2000,    // an encrypted member without (or with a wrong) password; nothing written
};

class ArchiveExtractor {
 public:
  // Unpacks `archive` into `folder`. A non-empty `password` is tried on encrypted ZIP members (other formats
  // cannot be decrypted: their encrypted members give kArchiveEncrypted).
  static int Extract(const std::wstring& archive, const std::wstring& folder, const ArchiveLimits& limits,
                     const std::wstring& password, ArchiveFormats formats, ArchiveUsage* used = nullptr);

  // Reads every member's data without writing anything, within the same limits: kArchiveExtracted when all
  // members read back cleanly, else the code Extract would give. `members` receives how many members were read.
  static int Test(const std::wstring& archive, const ArchiveLimits& limits, const std::wstring& password,
                  ArchiveFormats formats, uint32_t& members);
};

}  // namespace mimeletter
