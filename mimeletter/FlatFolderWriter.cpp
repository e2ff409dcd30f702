// Flat member files with limits counted while writing; see FlatFolderWriter.h.
#include "mimeletter/FlatFolderWriter.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "family/kyr/FerrinFile.h"
#include "mimeletter/DecompBudget.h"
#include "mimeletter/ExtractionDirectoryPath.h"
#include "platform/win/Utf8.h"
#include "platform/win/WinFile.h"

namespace mimeletter {

namespace {
// The number of tries Begin makes when the chosen name turns out to exist already at open time.
constexpr int kMaxNameTries = 16;
}

FlatFolderWriter::FlatFolderWriter(std::wstring folder, const ArchiveLimits& limits)
    : m_folder(std::move(folder)), m_limits(limits) {}

FlatFolderWriter::~FlatFolderWriter() { Abandon(); }

int FlatFolderWriter::Begin(const std::wstring& name) {
  // An unfinished previous member is deleted and uncounted first, so it does not count toward
  // maxEntries.
  Abandon();
  if (m_members >= m_limits.maxEntries) return kArchiveTooManyEntries;
  m_entryBytes = 0;
  // This is count-only mode: no file is made and m_fd stays -1. Write then only counts, and Finish
  // returns an empty path.
  if (m_folder.empty()) {
    m_open = true;
    ++m_members;
    return kArchiveExtracted;
  }
  for (int attempt = 0; attempt < kMaxNameTries; ++attempt) {
    const CStringW path = ExtractionDirectoryPath::MakeFilenameValid(m_folder.c_str(), name.c_str());
    if (path.IsEmpty()) return kArchiveNotOpened;
    // Created here or not at all: an existing name (a link planted meanwhile included) is never opened.
    const std::string native = amwin::NativePath(path.GetStdString());
    m_fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (m_fd >= 0) {
      m_path = native;
      m_open = true;
      ++m_members;
      return kArchiveExtracted;
    }
    // EEXIST means the name was taken between MakeFilenameValid and open, so the loop asks for a
    // free variant again.
    if (errno != EEXIST) return Failed(errno);
  }
  return kArchiveNotOpened;
}

int FlatFolderWriter::Write(const void* data, size_t size) {
  if (!m_open) return kArchiveNotOpened;
  // The counts grow before the checks, so a chunk that crosses a limit is never written. For
  // example, with maxEntryBytes 100, an entry at 90 bytes and a 20-byte write, 110 > 100 gives
  // kArchiveEntryTooLarge and the file is deleted.
  m_entryBytes += size;
  m_total += size;
  int limit = kArchiveExtracted;
  if (m_entryBytes > m_limits.maxEntryBytes) limit = kArchiveEntryTooLarge;
  else if (m_total > m_limits.maxTotalBytes) limit = kArchiveTotalTooLarge;
  else if (m_limits.cpuDeadline != 0 && DecompBudget::ThreadCpuNanoseconds() > m_limits.cpuDeadline) {
    limit = kArchiveTimeSpent;
  }
  if (limit != kArchiveExtracted) {
    Abandon();
    return limit;
  }
  const char* bytes = static_cast<const char*>(data);
  while (m_fd >= 0 && size > 0) {
    const ssize_t put = ::write(m_fd, bytes, size);
    // An interrupted write is retried. A write of zero bytes is taken as ENOSPC, so the loop
    // cannot spin.
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      const int error = put < 0 ? errno : ENOSPC;
      Abandon();
      return Failed(error);
    }
    bytes += put;
    size -= static_cast<size_t>(put);
  }
  return kArchiveExtracted;
}

std::wstring FlatFolderWriter::Finish(time_t modified, bool readOnly) {
  if (!m_open) return std::wstring();
  m_open = false;
  if (m_fd < 0) return std::wstring();
  if (modified > 0) {
    // The access time is left as it is (UTIME_OMIT); the modification time becomes `modified`
    // seconds.
    const timespec times[2] = {{0, UTIME_OMIT}, {modified, 0}};
    ::futimens(m_fd, times);
  }
  if (readOnly) ::fchmod(m_fd, 0444);
  ::close(m_fd);
  m_fd = -1;
  const std::wstring path = amwin::FromUtf8(m_path);
  m_path.clear();
  return path;
}

int FlatFolderWriter::Failed(int error) {
  // Only an error that IsResourceShortage accepts is kept in m_error; any other gives
  // kArchiveNotOpened and leaves m_error as it was.
  if (!IsResourceShortage(error)) return kArchiveNotOpened;
  m_error = error;
  return kArchiveNoResources;
}

void FlatFolderWriter::Abandon() {
  if (!m_open) return;
  m_open = false;
  // An abandoned member is uncounted, so Members counts members begun and not abandoned.
  --m_members;
  if (m_fd < 0) return;
  ::close(m_fd);
  m_fd = -1;
  ::unlink(m_path.c_str());
  m_path.clear();
}

}  // namespace mimeletter
