// RAR archives read for the RAR decomposer: the in-process test that decides whether a "Rar!" file is worth
// unpacking, and the unpacking that the extractor program (amunrar) runs, flat into a folder and within the
// archive limits, over the reader and flat writer the general archive engine uses. Before anything is written the
// headers are checked for what libarchive does not tell or check: encrypted members (RAR5 ones included), and
// the checksums of stored members.
//
// amunrar's exit codes are small numbers (a process exit code is 8 bits); ResultOfExit turns them into the RAR
// decomposer's results: 1 success, 1000-1002 a limit, 2000 encrypted or bad data, anything else below 1000.
#pragma once

#include <cstdint>
#include <string>

namespace mimeletter {

class RarExtractor {
 public:
  enum Exit : int32_t {
    kExitOk = 0,
    kExitNotOpened = 2,      // no RAR archive, unreadable, or the folder is unusable
    kExitIncomplete = 3,     // a member goes on in a next volume, which is not followed
    kExitUsage = 7,
    kExitTooManyEntries = 10,
    kExitEntryTooLarge = 11,
    kExitTotalTooLarge = 12,
    kExitEncrypted = 20,     // nothing written
    kExitBadData = 21,       // damaged headers or data, a stored member's checksum wrong
  };

  // Unpacks `archive` into the existing `folder`; an exit code. Encrypted members cannot be opened, with or
  // without `password`.
  static int32_t Extract(const std::wstring& archive, const std::wstring& folder, const std::wstring& password);
  // Reads every member without writing: 0 when no member passed (or no RAR archive), 1 when at least one did,
  // 2000 for bad data or an encrypted member.
  static int32_t Test(const std::wstring& archive, const std::wstring& password);
  // The decomposer's result for an exit code of amunrar (or RunProcessAndWait's -1 and 259).
  static int32_t ResultOfExit(int32_t exitCode);
};

}  // namespace mimeletter
