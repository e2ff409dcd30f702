// RAR testing and unpacking; see RarExtractor.h.
#include "mimeletter/RarExtractor.h"

#include <archive_entry.h>

#include <algorithm>

#include <cinttypes>
#include <cstdio>
#include <vector>

#include "mimeletter/ArchiveExtractor.h"
#include "mimeletter/ArchiveReader.h"
#include "mimeletter/DecompBudget.h"
#include "mimeletter/FlatFolderWriter.h"
#include "mimeletter/MimeLetterSettings.h"
#include "mimeletter/RarHeaders.h"

namespace mimeletter {

namespace {

// Test's two non-zero results, the values RarExtractor.h promises: 1 when a whole file member is
// listed, 2000 for an encrypted member or damaged headers.
constexpr int32_t kTestPassed = 1;
constexpr int32_t kTestBadData = 2000;
// The size of the buffer each member is copied through, 64 KiB at a time.
constexpr size_t kBlock = 65536;

// What the headers tell before anything is read.
struct Survey {
  RarHeaders::Result result;
  bool encrypted = false;
  bool checksumWrong = false;
  std::vector<RarMember> files;  // the file members (no folders), in archive order
};

// Reads the headers once, up to `mostFiles` file members, and checks every stored member's data
// against its checksum, opening the archive again for each member. The file list keeps only
// non-folder members so that WalkMembers can pair it, one to one and in order, with the
// regular-file entries libarchive hands out.
Survey Look(const std::wstring& archive, size_t mostFiles) {
  RarHeaders headers;
  Survey survey{headers.Read(archive, mostFiles), false, false, {}};
  // Encrypted headers list no members at all, so the result has to be checked as well as the
  // members' flags.
  survey.encrypted = survey.result == RarHeaders::Result::kHeadersEncrypted || headers.AnyEncrypted();
  for (const RarMember& member : headers.Members()) {
    if (!headers.StoredDataMatches(archive, member)) survey.checksumWrong = true;
    if (!member.directory) survey.files.push_back(member);
  }
  return survey;
}

// The limits on what the headers declare.
int DeclaredLimits(const Survey& survey, const ArchiveLimits& limits) {
  // Works on the declared unpacked sizes alone, before anything is read. The running total is
  // checked after each member, so with a total limit of 100 bytes and members of 60 and 50, the
  // second one returns kArchiveTotalTooLarge. A list cut at maxEntries + 1 by Look is enough to
  // refuse the archive.
  if (survey.files.size() > limits.maxEntries) return kArchiveTooManyEntries;
  uint64_t total = 0;
  for (const RarMember& member : survey.files) {
    if (member.unpackedSize > limits.maxEntryBytes) return kArchiveEntryTooLarge;
    total += member.unpackedSize;
    if (total > limits.maxTotalBytes) return kArchiveTotalTooLarge;
  }
  return kArchiveExtracted;
}

// Copies the current libarchive entry into a new file of the writer. A read error abandons the
// partly written file and reports kArchiveDataError, while a refusal from the writer is passed on
// as it is. The entry's modification time goes to Finish, or 0 when the archive sets none.
int CopyMember(ArchiveReader& reader, FlatFolderWriter& writer, const std::wstring& name) {
  if (const int begun = writer.Begin(name); begun != kArchiveExtracted) return begun;
  std::vector<char> block(kBlock);
  for (;;) {
    const long got = reader.Read(block.data(), block.size());
    // Read returns 0 at the end of the entry's data and a negative number on failure.
    if (got == 0) break;
    if (got < 0) {
      writer.Abandon();
      return kArchiveDataError;
    }
    if (const int put = writer.Write(block.data(), static_cast<size_t>(got)); put != kArchiveExtracted) return put;
  }
  writer.Finish(archive_entry_mtime_is_set(reader.Entry()) ? archive_entry_mtime(reader.Entry()) : 0, false);
  return kArchiveExtracted;
}

// Every whole file member through the writer (which only counts when made without a folder). A member that
// goes on in another volume is not written (libarchive would hand out its first part as the whole) and marks
// the archive incomplete.
int WalkMembers(const std::wstring& archive, const std::wstring& folder, const ArchiveLimits& limits,
                const std::wstring& password, const Survey& survey, uint32_t& passed, bool& incomplete) {
  // The declared sizes are checked before libarchive opens the archive, so an archive that
  // declares too much is refused without a byte written.
  if (const int declared = DeclaredLimits(survey, limits); declared != kArchiveExtracted) return declared;
  ArchiveReader reader;
  if (!reader.Open(archive, ArchiveFormats::Rar, password)) return kArchiveNotOpened;
  FlatFolderWriter writer(folder, limits);
  size_t index = 0;
  for (;;) {
    const ArchiveReader::Next next = reader.NextMember();
    if (next == ArchiveReader::Next::End) break;
    if (next == ArchiveReader::Next::Failed) return kArchiveDataError;
    // Folders, links and other non-regular entries are not written and take no place in
    // survey.files.
    if (archive_entry_filetype(reader.Entry()) != AE_IFREG) continue;
    // When libarchive hands out more regular files than the headers listed, the two readings
    // disagree, and an entry past the list has no header to pair with.
    if (index >= survey.files.size()) return kArchiveDataError;
    const RarMember& member = survey.files[index++];
    // The split flags come from the headers, not from libarchive. A failed skip ends the walk
    // instead of failing it; with incomplete already set, Extract then reports kExitIncomplete
    // unless the headers were broken.
    if (member.continuesInNext || member.continuedFromPrevious) {
      incomplete = true;
      if (!reader.Skip()) break;
      continue;
    }
    if (const int copied = CopyMember(reader, writer, reader.MemberName()); copied != kArchiveExtracted) {
      return copied;
    }
    ++passed;
  }
  // A kLimitReached reading never gets here, since its list holds maxEntries + 1 files and
  // DeclaredLimits refused it. Headers that stopped at damage make even a fully written walk a
  // data error.
  return survey.result == RarHeaders::Result::kBroken ? kArchiveDataError : kArchiveExtracted;
}

// A setting of zero or below gives 0, and with it DeclaredLimits refuses every archive that has a
// file member.
uint32_t EntryLimit() {
  const int32_t files = Settings().maxFilesToDecompress;
  return files > 0 ? static_cast<uint32_t>(files) : 0;
}

}  // namespace

ArchiveLimits RarExtractor::DefaultLimits() {
  ArchiveLimits limits;
  limits.maxEntries = EntryLimit();
  return limits;
}

int32_t RarExtractor::Extract(const std::wstring& archive, const std::wstring& folder, const std::wstring& password,
                              const ArchiveLimits& limits) {
  // One file member more than the limit is enough to refuse the archive.
  const Survey survey = Look(archive, size_t{limits.maxEntries} + 1);
  // The checks run in this order, so an archive that is both encrypted and carries a wrong stored
  // checksum reports kExitEncrypted, and the folder is looked at only after the file proved to be
  // RAR.
  if (survey.result == RarHeaders::Result::kNotRar) return kExitNotOpened;
  if (survey.encrypted) return kExitEncrypted;
  if (survey.checksumWrong) return kExitBadData;
  if (folder.empty()) return kExitNotOpened;
  uint32_t passed = 0;
  bool incomplete = false;
  switch (WalkMembers(archive, folder, limits, password, survey, passed, incomplete)) {
    case kArchiveExtracted:
      return incomplete ? kExitIncomplete : kExitOk;
    case kArchiveTooManyEntries:
      return kExitTooManyEntries;
    case kArchiveEntryTooLarge:
      return kExitEntryTooLarge;
    case kArchiveTotalTooLarge:
      return kExitTotalTooLarge;
    case kArchiveTimeSpent:
      return kExitTimeSpent;
    case kArchiveDataError:
      return kExitBadData;
    default:
      return kExitNotOpened;
  }
}

int32_t RarExtractor::Test(const std::wstring& archive, const std::wstring& password) {
  (void)password;  // nothing is decrypted or unpacked here
  // The headers alone decide, read up to the member limit: unpacking is the extractor's, under its limits.
  RarHeaders headers;
  const RarHeaders::Result result = headers.Read(archive, size_t{EntryLimit()} + 1);
  // A file that is not RAR gives 0, the same as an archive with no whole file member.
  if (result == RarHeaders::Result::kNotRar) return 0;
  if (result == RarHeaders::Result::kHeadersEncrypted || headers.AnyEncrypted()) return kTestBadData;
  bool whole = false;
  for (const RarMember& member : headers.Members()) {
    // A member split across volumes does not count, because its data here is only a part. A RAR
    // whose only file member goes on in the next volume gives 0, even with damaged headers after
    // it.
    if (!member.directory && !member.continuesInNext && !member.continuedFromPrevious) whole = true;
  }
  if (!whole) return 0;
  return result == RarHeaders::Result::kBroken ? kTestBadData : kTestPassed;
}

std::string RarExtractor::LimitsText(const ArchiveLimits& limits) {
  const uint64_t now = DecompBudget::ThreadCpuNanoseconds();
  // cpuLeft is 0 for no deadline. A deadline already passed becomes 1 rather than 0, so the
  // extractor still gets a deadline and it runs out at once. With the deadline at 5000000000 ns
  // and the clock at 3000000000, the text ends in ",2000000000". maxEntryBytes is not carried.
  const uint64_t cpuLeft = limits.cpuDeadline == 0 ? 0 : (limits.cpuDeadline > now ? limits.cpuDeadline - now : 1);
  char text[96];
  std::snprintf(text, sizeof text, "%" PRIu32 ",%" PRIu64 ",%" PRIu64, limits.maxEntries, limits.maxTotalBytes, cpuLeft);
  return text;
}

ArchiveLimits RarExtractor::LimitsOfText(const char* text) {
  // Each value can only lower the defaults: with a default member limit of 500, a text beginning
  // "1000" still gives 500. The CPU time left becomes a deadline again on this thread's clock, and
  // 0 leaves none.
  ArchiveLimits limits = DefaultLimits();
  uint32_t entries = 0;
  uint64_t bytes = 0;
  uint64_t cpu = 0;
  if (text == nullptr || std::sscanf(text, "%" SCNu32 ",%" SCNu64 ",%" SCNu64, &entries, &bytes, &cpu) != 3) {
    return limits;
  }
  limits.maxEntries = std::min(limits.maxEntries, entries);
  limits.maxTotalBytes = std::min(limits.maxTotalBytes, bytes);
  if (cpu != 0) limits.cpuDeadline = DecompBudget::ThreadCpuNanoseconds() + cpu;
  return limits;
}

// Exit codes the switch does not name come back unchanged, so kExitNotOpened gives 2,
// kExitIncomplete gives 3, and RunProcessAndWait's -1 and 259 stay as they are.
int32_t RarExtractor::ResultOfExit(int32_t exitCode) {
  switch (exitCode) {
    case kExitOk:
      return 1;
    case kExitTooManyEntries:
      return kArchiveTooManyEntries;
    case kExitEntryTooLarge:
      return kArchiveEntryTooLarge;
    case kExitTotalTooLarge:
      return kArchiveTotalTooLarge;
    case kExitTimeSpent:
      return kArchiveTimeSpent;
    case kExitEncrypted:
    case kExitBadData:
      return kArchiveEncrypted;
    case 1:
      return kExitNotOpened;  // 1 is the decomposer's success: an extractor never exits with it
    default:
      return exitCode;
  }
}

}  // namespace mimeletter
