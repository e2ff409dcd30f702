// A service log object: its queue, its daily files and its binary file at stop.
#include "family/ordalogging/CLogObject.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "family/ordalogging/CLogMessage.h"
#include "family/ordalogging/LogLineFormat.h"
#include "family/qelplatform/Tracer.h"
#include "platform/afx/CArchive.h"
#include "platform/afx/CFile.h"
#include "platform/win/DurableFile.h"
#include "platform/win/InstallRoot.h"
#include "platform/win/OwnedFd.h"

namespace {

// Lines are gathered until a chunk reaches 256 KiB. A failed write therefore leaves at most one
// chunk whose progress must be counted line by line.
constexpr size_t kChunkBytes = 256 * 1024;

// An open descriptor as the file class takes it (attached: the class leaves it open).
HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd)); }

// Writes all of `data`; false with errno set when the file refuses some of it. `done` gets what went out.
bool WriteAll(int fd, const char* data, size_t size, size_t& done) {
  // done is reset first, so on failure it says how far this call got.
  done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0) {
      // An interrupted call is retried at the same offset. Any other error returns with errno as
      // write left it.
      if (errno == EINTR) continue;
      return false;
    }
    // A zero-byte write would loop forever. It is reported as EIO so the caller still has an
    // errno.
    if (n == 0) {
      errno = EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

// A zero capacity becomes 1. The same number bounds both the queue and m_unwritten.
CLogObject::CLogObject(const CString& name, std::string fileBase, int enable, UINT mask, std::string folder,
                       size_t queueCapacity)
    : m_name(name), m_fileBase(std::move(fileBase)), m_folder(std::move(folder)),
      m_capacity(queueCapacity == 0 ? 1 : queueCapacity), m_enable(enable), m_mask(mask) {}

CLogObject::~CLogObject() = default;

// On a full queue the record is discarded. It is counted in the lifetime total and in the count
// the next write reports as a DROPPED line stamped with the last dropped record's time.
bool CLogObject::Enqueue(std::shared_ptr<const CLogMessage> record) {
  std::lock_guard<std::mutex> lock(m_queueLock);
  if (m_queue.size() >= m_capacity) {
    ++m_dropsToReport;
    m_lastDropTime = record->GetTime();
    m_dropped.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  m_queue.push_back(std::move(record));
  return true;
}

size_t CLogObject::WritePending() {
  // m_writeLock serialises writers. The queue lock is held only briefly inside, so Enqueue never
  // waits on the disk.
  std::lock_guard<std::mutex> lock(m_writeLock);
  return WritePendingLocked();
}

size_t CLogObject::WritePendingLocked() {
  std::deque<std::shared_ptr<const CLogMessage>> batch;
  uint64_t drops = 0;
  std::time_t dropTime = 0;
  {
    std::lock_guard<std::mutex> lock(m_queueLock);
    // Swapping takes the whole queue in one step. Formatting and writing then run without the
    // queue lock.
    batch.swap(m_queue);
    drops = std::exchange(m_dropsToReport, 0);
    dropTime = m_lastDropTime;
  }
  // Lines left over from an earlier failed write go first, keeping record order in the file.
  std::vector<Line> lines = std::move(m_unwritten);
  m_unwritten.clear();
  lines.reserve(lines.size() + batch.size() + 1);
  for (const auto& record : batch) {
    lines.push_back({record->GetTime(),
                     ordalog::FormatTimeStamp(record->GetTime()) + "\t" + record->FormatFields() + "\n"});
  }
  batch.clear();
  // The DROPPED line comes after the records that did make it in.
  if (drops != 0) {
    lines.push_back(
        {dropTime, ordalog::FormatTimeStamp(dropTime) + "\tDROPPED\t" + std::to_string(drops) + "\n"});
  }
  const size_t total = lines.size();
  WriteLines(lines);
  // Lines taken minus lines kept. For example, five lines with a failure after two leave three
  // kept, so this returns 2.
  return total - m_unwritten.size();
}

void CLogObject::WriteLines(std::vector<Line>& lines) {
  size_t i = 0;
  while (i < lines.size()) {
    // Groups a run of lines by date key. Times on day A, B, A make three groups, each opening its
    // own day's file. Equal adjacent times join without computing DateKey again.
    const int day = ordalog::DateKey(lines[i].time);
    size_t j = i + 1;
    while (j < lines.size() && (lines[j].time == lines[j - 1].time || ordalog::DateKey(lines[j].time) == day)) {
      ++j;
    }
    size_t written = 0;
    // If OpenDay fails, written stays 0 and everything from i on is kept.
    const bool ok = OpenDay(day) && WriteDay(&lines[i], j - i, written);
    m_written.fetch_add(written, std::memory_order_relaxed);
    if (!ok) {
      KeepUnwritten(lines, i + written);
      return;
    }
    i = j;
  }
  // Only a complete pass clears m_failing, which lets ReportFailure trace the next failure.
  if (!lines.empty()) m_failing = false;
  // The state file is deleted only when it was saved with lines and none are outstanding now.
  if (m_binHasLines && m_unwritten.empty()) {
    // The lines kept for the next start have reached the log after all.
    ::unlink(GetBinFilePath().c_str());
    m_binHasLines = false;
  }
}

bool CLogObject::OpenDay(int dateKey) {
  // The descriptor is reused while the date key matches. Another key opens that day's file in its
  // place.
  if (m_file.Valid() && m_fileDate == dateKey) return true;
  const std::string path = ordalog::DailyLogPath(m_folder, m_fileBase, dateKey);
  // O_APPEND puts every write at the end of the file, even if the file has grown meanwhile.
  const int fd = amwin::OpenPrivateFile(path, O_WRONLY | O_APPEND);
  if (fd < 0) {
    ReportFailure(path, errno);
    // After a failed open, m_file is invalid, so the next call tries again instead of writing to
    // the old day's file.
    m_file.Reset();
    return false;
  }
  m_file.Reset(fd);
  m_fileDate = dateKey;
  return true;
}

bool CLogObject::WriteDay(const Line* first, size_t count, size_t& written) {
  // Whole lines only, in chunks, so that a failure tells which lines are out.
  written = 0;
  std::string chunk;
  size_t chunkLines = 0;
  // One extra pass (k == count) flushes the last partial chunk. Earlier chunks go out once they
  // reach kChunkBytes.
  for (size_t k = 0; k <= count; ++k) {
    const bool last = k == count;
    if (!last) {
      chunk += first[k].text;
      ++chunkLines;
    }
    if (chunk.empty() || (!last && chunk.size() < kChunkBytes)) continue;
    size_t done = 0;
    if (!WriteAll(m_file.Get(), chunk.data(), chunk.size(), done)) {
      const int error = errno;
      // Count the lines that are out whole; the one cut short goes again with the rest.
      const size_t chunkFirst = written;
      size_t offset = 0;
      // Example: a chunk of lines of 10, 20 and 30 bytes with 35 bytes out. Offsets 10 and 30
      // count two lines; 60 passes 35, so the third line is sent again.
      for (size_t m = chunkFirst; m < chunkFirst + chunkLines; ++m) {
        offset += first[m].text.size();
        if (offset > done) break;
        ++written;
      }
      ReportFailure(ordalog::DailyLogPath(m_folder, m_fileBase, m_fileDate), error);
      // The descriptor is dropped, so the next batch reopens the file.
      m_file.Reset();
      return false;
    }
    written += chunkLines;
    chunk.clear();
    chunkLines = 0;
  }
  return true;
}

void CLogObject::KeepUnwritten(std::vector<Line>& lines, size_t from) {
  for (size_t k = from; k < lines.size(); ++k) {
    // Lines past the capacity are not kept. They are counted as dropped and reported as a DROPPED
    // line stamped with the last line's time.
    if (m_unwritten.size() >= m_capacity) {
      // A disk that refuses everything must not take the memory with it; the count says what was lost.
      const uint64_t lost = lines.size() - k;
      m_dropped.fetch_add(lost, std::memory_order_relaxed);
      std::lock_guard<std::mutex> lock(m_queueLock);
      m_dropsToReport += lost;
      m_lastDropTime = lines.back().time;
      break;
    }
    m_unwritten.push_back(std::move(lines[k]));
  }
}

void CLogObject::ReportFailure(const std::string& path, int error) {
  // Only the first failure of a run is traced. A complete WriteLines pass starts a new run.
  if (m_failing) return;
  m_failing = true;
  Tracer::TraceError("CLogObject: cannot write the log file %s: %s\n", path.c_str(), std::strerror(error));
}

std::string CLogObject::GetLogFilePath(std::time_t when) const {
  return ordalog::DailyLogPath(m_folder, m_fileBase, ordalog::DateKey(when));
}

std::string CLogObject::GetBinFilePath() const { return m_folder + "/" + m_fileBase + ".bin"; }

BOOL CLogObject::SerializeLogToBinFile() {
  std::lock_guard<std::mutex> lock(m_writeLock);
  WritePendingLocked();
  // Pushes the day's file to disk before the state file records what is still outstanding.
  if (m_file.Valid()) ::fdatasync(m_file.Get());
  return SaveBinFileLocked() ? TRUE : FALSE;
}

bool CLogObject::SaveBinFileLocked() {
  const std::string path = GetBinFilePath();
  amwin::DurableFileOptions options;
  // Made as the log files are: run by root in the account's folder, a link planted there is not followed.
  options.temp = path + ".tmp";
  options.mode = amwin::kPrivateFileMode;
  options.syncFolder = false;
  amwin::DurableFile state(path, std::move(options));
  if (!state.Create().Ok()) {
    ReportFailure(state.TempPath(), errno);
    return false;
  }
  try {
    CFile file(HandleOf(state.Get()));
    CArchive ar(&file, CArchive::store);
    // The field order must match LoadBinFile: magic, version, name, enable, mask, written,
    // dropped, count, then the time and text of each line.
    ar << kBinMagic << kBinVersion << m_name << static_cast<LONG>(GetEnable()) << static_cast<DWORD>(GetMask())
       << static_cast<ULONGLONG>(GetWrittenCount()) << static_cast<ULONGLONG>(GetDroppedCount())
       << static_cast<DWORD>(m_unwritten.size());
    for (const Line& line : m_unwritten) ar << static_cast<LONGLONG>(line.time) << CStringA(line.text);
    ar.Close();
  } catch (const CException&) {
    ReportFailure(state.TempPath(), errno);
    return false;
  }
  const amwin::DurableResult saved = state.Commit();
  if (!saved.Ok()) {
    ReportFailure(saved.step == amwin::DurableStep::kPublish ? path : state.TempPath(), saved.error);
    return false;
  }
  // Set only when the file holds lines, so a later complete write deletes it.
  m_binHasLines = !m_unwritten.empty();
  return true;
}

bool CLogObject::LoadBinFile(const std::string& path, std::vector<Line>& lines) {
  try {
    const amwin::kobj::OwnedFd fd(amwin::OpenUnfollowed(path, O_RDONLY));
    if (!fd.Valid()) return false;
    CFile file(HandleOf(fd.Get()));
    CArchive ar(&file, CArchive::load);
    DWORD magic = 0;
    DWORD version = 0;
    ar >> magic >> version;
    // A file with another magic or version is rejected as badSchema. The catch below turns that
    // into false, and RestoreFromBinFile keeps the file as .bad.
    if (magic != kBinMagic || version != kBinVersion) AfxThrowArchiveException(CArchiveException::badSchema);
    CString name;
    LONG enable = 0;
    DWORD mask = 0;
    ULONGLONG written = 0;
    ULONGLONG dropped = 0;
    DWORD count = 0;
    // These fields are read only to move past them. Only the lines are used.
    ar >> name >> enable >> mask >> written >> dropped >> count;
    for (DWORD i = 0; i < count; ++i) {
      LONGLONG when = 0;
      CStringA text;
      ar >> when >> text;
      std::string line = text.GetStdString();
      // One line each, whatever the file says.
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
      for (char& ch : line) {
        if (ch == '\n' || ch == '\r') ch = ' ';
      }
      lines.push_back({static_cast<std::time_t>(when), line + "\n"});
    }
    ar.Close();
    return true;
  } catch (const CException&) {
    return false;
  }
}

BOOL CLogObject::RestoreFromBinFile() {
  const std::string path = GetBinFilePath();
  // Having no state file is the normal case and counts as restored.
  if (::access(path.c_str(), F_OK) != 0) return TRUE;
  std::vector<Line> lines;
  if (!LoadBinFile(path, lines)) {
    const std::string bad = path + ".bad";
    Tracer::TraceError("CLogObject: unreadable log state %s kept as %s\n", path.c_str(), bad.c_str());
    ::rename(path.c_str(), bad.c_str());
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(m_writeLock);
  // Saved lines predate any kept during this run, so they go first.
  lines.insert(lines.end(), std::make_move_iterator(m_unwritten.begin()), std::make_move_iterator(m_unwritten.end()));
  m_unwritten = std::move(lines);
  m_binHasLines = true;
  WritePendingLocked();
  if (m_unwritten.empty()) {
    ::unlink(path.c_str());  // WriteLines may have done it already
    m_binHasLines = false;
    return TRUE;
  }
  // Lines that still could not be written are saved again, and FALSE tells the caller they remain.
  SaveBinFileLocked();
  return FALSE;
}
