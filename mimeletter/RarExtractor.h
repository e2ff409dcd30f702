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

#include "mimeletter/ArchiveExtractor.h"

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
    kExitTimeSpent = 13,     // the CPU time given ran out
    kExitEncrypted = 20,     // nothing written
    kExitBadData = 21,       // damaged headers or data, a stored member's checksum wrong
  };

  // The limits of an archive alone: the installation's member limit, the fixed byte limits, no CPU deadline.
  static ArchiveLimits DefaultLimits();
  // Unpacks `archive` into the existing `folder` within `limits`; an exit code. Encrypted members cannot be
  // opened, with or without `password`.
  static int32_t Extract(const std::wstring& archive, const std::wstring& folder, const std::wstring& password,
                         const ArchiveLimits& limits = DefaultLimits());
  // Judges the archive by its headers alone (nothing is unpacked), read up to one file member past the member
  // limit: 0 when no whole file member is listed (or no RAR archive), 1 when one is, 2000 for damaged headers
  // after a member or an encrypted member.
  static int32_t Test(const std::wstring& archive, const std::wstring& password);
  // The environment variable that hands the extractor the limits of a message's budget, and its text: members,
  // total bytes and CPU nanoseconds left, separated by commas (the deadline moves to the extractor's own clock).
  static constexpr const char* kLimitsVariable = "AMUNRAR_LIMITS";
  static std::string LimitsText(const ArchiveLimits& limits);
  // The limits a text of LimitsText gives; DefaultLimits for a null or malformed text.
  static ArchiveLimits LimitsOfText(const char* text);
  // The decomposer's result for an exit code of amunrar (or RunProcessAndWait's -1 and 259).
  static int32_t ResultOfExit(int32_t exitCode);
};

}  // namespace mimeletter
