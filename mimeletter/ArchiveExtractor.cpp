// Flat extraction within limits; see ArchiveExtractor.h. Two passes over libarchive: the first reads the headers
// (and the data of members whose size is not declared, or that are encrypted and must be tried with the
// password) and applies the entry count, the declared sizes and the encryption rule before anything is written;
// the second writes, counting the real bytes. Cabinets go to libmspack.
#include "mimeletter/ArchiveExtractor.h"

#include <archive_entry.h>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <unistd.h>
#include <vector>

#include "mimeletter/ArchiveReader.h"
#include "mimeletter/CabExtractor.h"
#include "mimeletter/FlatFolderWriter.h"
#include "platform/win/WinFile.h"

namespace mimeletter {

namespace {

constexpr size_t kBlock = 65536;
using Kind = ArchiveReader::Kind;

bool IsFileMember(archive_entry* entry) {
  return archive_entry_filetype(entry) == AE_IFREG || archive_entry_hardlink(entry) != nullptr;
}

bool IsLinkCopy(archive_entry* entry) {
  return archive_entry_hardlink(entry) != nullptr && (!archive_entry_size_is_set(entry) || archive_entry_size(entry) == 0);
}

// A single compressed file has one member: the archive's own name without its last suffix.
std::wstring SingleMemberName(const std::wstring& archive) {
  std::wstring name = archive.substr(archive.find_last_of(L"/\\") + 1);
  const size_t dot = name.rfind(L'.');
  if (dot != std::wstring::npos && dot > 0) name.resize(dot);
  return name;
}

// Reads the current member's data to its end into the writer: kArchiveExtracted, a limit's code, or the
// read failure (encrypted or damaged).
int CopyData(ArchiveReader& reader, FlatFolderWriter& writer) {
  std::vector<char> block(kBlock);
  for (;;) {
    const long got = reader.Read(block.data(), block.size());
    if (got == 0) return kArchiveExtracted;
    if (got < 0) {
      writer.Abandon();
      return reader.IsEncrypted() ? kArchiveEncrypted : kArchiveDataError;
    }
    if (const int put = writer.Write(block.data(), static_cast<size_t>(got)); put != kArchiveExtracted) return put;
  }
}

// A hard link's data: the file already written for its target (nothing when only counting).
int CopyFileInto(const std::wstring& path, FlatFolderWriter& writer) {
  if (path.empty()) return kArchiveExtracted;
  const int fd = ::open(amwin::NativePath(path).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return kArchiveDataError;
  std::vector<char> block(kBlock);
  int result = kArchiveExtracted;
  for (;;) {
    const ssize_t got = ::read(fd, block.data(), block.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got < 0) result = kArchiveDataError;
      break;
    }
    result = writer.Write(block.data(), static_cast<size_t>(got));
    if (result != kArchiveExtracted) break;
  }
  ::close(fd);
  return result;
}

// The first pass. `damaged` is set when the headers break off part way (what comes before is still written).
int Scan(ArchiveReader& reader, const ArchiveLimits& limits, bool havePassword, bool& damaged) {
  FlatFolderWriter counter(std::wstring(), limits);
  uint64_t members = 0;
  uint64_t declared = 0;
  for (;;) {
    const ArchiveReader::Next next = reader.NextMember();
    if (next == ArchiveReader::Next::End) return kArchiveExtracted;
    if (next == ArchiveReader::Next::Failed) {
      if (reader.SawEncryption()) return kArchiveEncrypted;
      damaged = true;
      return kArchiveExtracted;
    }
    archive_entry* entry = reader.Entry();
    if (!IsFileMember(entry)) continue;
    if (++members > limits.maxEntries) return kArchiveTooManyEntries;
    if (IsLinkCopy(entry)) continue;
    const bool encrypted = reader.IsEncrypted();
    if (encrypted && (!havePassword || reader.GetKind() != Kind::Zip)) return kArchiveEncrypted;
    if (archive_entry_size_is_set(entry)) {
      const auto size = static_cast<uint64_t>(archive_entry_size(entry));
      if (size > limits.maxEntryBytes) return kArchiveEntryTooLarge;
      declared += size;
      if (declared > limits.maxTotalBytes) return kArchiveTotalTooLarge;
    }
    if (!encrypted && archive_entry_size_is_set(entry)) {
      if (!reader.Skip()) {
        damaged = true;
        return kArchiveExtracted;
      }
      continue;
    }
    // Read through: the password is tried, or the size is learnt within the limits.
    if (counter.Begin(std::wstring()) != kArchiveExtracted) return kArchiveTooManyEntries;
    const int read = CopyData(reader, counter);
    counter.Finish(0, false);
    if (read == kArchiveDataError && !encrypted) {
      damaged = true;
      return kArchiveExtracted;
    }
    if (read != kArchiveExtracted) return read;
  }
}

// The second pass: every file member through the writer; a hard link becomes a copy of its target.
int Walk(ArchiveReader& reader, FlatFolderWriter& writer, const std::wstring& archive, bool damaged,
         uint32_t& members) {
  std::map<std::string, std::wstring> written;  // name in the archive -> file written for it
  std::vector<char> block(kBlock);
  for (;;) {
    const ArchiveReader::Next next = reader.NextMember();
    if (next == ArchiveReader::Next::End) break;
    if (next == ArchiveReader::Next::Failed) return reader.SawEncryption() ? kArchiveEncrypted : kArchiveDataError;
    archive_entry* entry = reader.Entry();
    if (!IsFileMember(entry)) continue;
    const std::wstring name = reader.GetKind() == Kind::Single ? SingleMemberName(archive) : reader.MemberName();
    if (const int begun = writer.Begin(name); begun != kArchiveExtracted) return begun;
    int copied = kArchiveExtracted;
    if (IsLinkCopy(entry)) {
      const auto target = written.find(archive_entry_hardlink(entry));
      copied = target == written.end() ? kArchiveDataError : CopyFileInto(target->second, writer);
    } else {
      copied = CopyData(reader, writer);
    }
    if (copied == kArchiveDataError && IsLinkCopy(entry)) {
      writer.Abandon();
      continue;  // a link to nothing written: no member of its own
    }
    if (copied != kArchiveExtracted) return copied;
    const std::wstring path = writer.Finish(archive_entry_mtime_is_set(entry) ? archive_entry_mtime(entry) : 0, false);
    if (const char* raw = archive_entry_pathname(entry); raw != nullptr) written[raw] = path;
    ++members;
  }
  return damaged ? kArchiveDataError : kArchiveExtracted;
}

int Unpack(const std::wstring& archive, FlatFolderWriter& writer, const ArchiveLimits& limits,
           const std::wstring& password, ArchiveFormats formats, uint32_t& members, int& error) {
  ArchiveReader scan;
  if (!scan.Open(archive, formats, password)) {
    error = scan.OpenError();
    if (error != 0) return kArchiveNoResources;
    return scan.GetKind() != Kind::None && scan.SawEncryption() ? kArchiveEncrypted : kArchiveNotOpened;
  }
  if (scan.GetKind() == Kind::Cab) return CabExtractor::Extract(archive, writer, limits, members);
  bool damaged = false;
  if (const int scanned = Scan(scan, limits, !password.empty(), damaged); scanned != kArchiveExtracted) return scanned;
  ArchiveReader reader;
  if (!reader.Open(archive, formats, password)) {
    error = reader.OpenError();
    return error != 0 ? kArchiveNoResources : kArchiveNotOpened;
  }
  return Walk(reader, writer, archive, damaged, members);
}

int Run(const std::wstring& archive, const std::wstring& folder, const ArchiveLimits& limits,
        const std::wstring& password, ArchiveFormats formats, uint32_t& members, ArchiveUsage* used) {
  members = 0;
  FlatFolderWriter writer(folder, limits);
  int error = 0;
  const int result = Unpack(archive, writer, limits, password, formats, members, error);
  if (used != nullptr) {
    used->bytes = writer.TotalBytes();
    used->members = members;
    used->systemError = result != kArchiveNoResources ? 0 : error != 0 ? error : writer.SystemError();
  }
  return result;
}

}  // namespace

int ArchiveExtractor::Extract(const std::wstring& archive, const std::wstring& folder, const ArchiveLimits& limits,
                              const std::wstring& password, ArchiveFormats formats, ArchiveUsage* used) {
  if (folder.empty()) return kArchiveNotOpened;
  uint32_t members = 0;
  return Run(archive, folder, limits, password, formats, members, used);
}

int ArchiveExtractor::Test(const std::wstring& archive, const ArchiveLimits& limits, const std::wstring& password,
                           ArchiveFormats formats, uint32_t& members) {
  return Run(archive, std::wstring(), limits, password, formats, members, nullptr);
}

}  // namespace mimeletter
