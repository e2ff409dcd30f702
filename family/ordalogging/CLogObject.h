// One service log object: a named log with an enable flag and a category mask, writing the records it takes
// to its own daily file "<folder>/<base>-YYYYMMDD.log" (base: see ordalog::LogFileBase). Records wait in the
// object's bounded queue until the log thread (or a flush) writes them; when the queue is full the newest
// record is dropped and counted, and the count is written as a line "<time>\tDROPPED\t<count>" (the time of
// the newest record lost) with the next records, so the SMTP workers never wait for the disk.
//
// SerializeLogToBinFile, at service stop, writes out what is queued and keeps the object's state, and any
// line the disk refused, in "<folder>/<base>.bin"; the next start writes those lines to the log first
// (RestoreFromBinFile). Only the lines are taken back: enable flag and mask come from the configuration,
// the counters are there for the administrator. The file is removed once its lines have reached the log.
// Its form, little-endian in the class library's archive layout:
//   DWORD 0x4E424C41 ("ALBN"), DWORD version 1, CString log name, LONG enable, DWORD mask,
//   ULONGLONG lines written, ULONGLONG records dropped, DWORD line count,
//   then per line: LONGLONG time (seconds since 1970), CStringA line (UTF-8 with its "\n").
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/afx/CString.h"
#include "platform/win/OwnedFd.h"
#include "platform/win/WinTypes.h"

class CLogMessage;

class CLogObject {
 public:
  static constexpr size_t kDefaultQueueCapacity = 100000;
  static constexpr DWORD kBinMagic = 0x4E424C41u;
  static constexpr DWORD kBinVersion = 1;

  // `fileBase` names the files; `folder` must exist.
  CLogObject(const CString& name, std::string fileBase, int enable, UINT mask, std::string folder,
             size_t queueCapacity = kDefaultQueueCapacity);
  ~CLogObject();
  CLogObject(const CLogObject&) = delete;
  CLogObject& operator=(const CLogObject&) = delete;

  const CString& GetName() const { return m_name; }
  const std::string& GetFileBase() const { return m_fileBase; }
  int GetEnable() const { return m_enable.load(std::memory_order_relaxed); }
  void SetEnable(int enable) { m_enable.store(enable, std::memory_order_relaxed); }
  UINT GetMask() const { return m_mask.load(std::memory_order_relaxed); }
  void SetMask(UINT mask) { m_mask.store(mask, std::memory_order_relaxed); }
  // Enabled, and the mask has a bit of the category.
  bool Takes(UINT category) const { return GetEnable() != 0 && (GetMask() & category) != 0; }

  // Queues a record for writing; false (and one more drop) when the queue is full.
  bool Enqueue(std::shared_ptr<const CLogMessage> record);
  // Writes every queued record on the calling thread; the number of lines written.
  size_t WritePending();

  // Writes what is queued, then the state and any unwritable lines to the binary file. FALSE when the
  // binary file cannot be written (the lines stay with the object and are tried again).
  BOOL SerializeLogToBinFile();
  // Takes back what a stop left in the binary file: its lines are written to the log and the file is
  // removed (or rewritten with the lines the disk still refuses). TRUE when there was no file or all of it
  // reached the log; a file that cannot be read is renamed "<base>.bin.bad" so that it is neither lost nor
  // read again.
  BOOL RestoreFromBinFile();

  std::string GetLogFilePath(std::time_t when) const;
  std::string GetBinFilePath() const;
  uint64_t GetWrittenCount() const { return m_written.load(std::memory_order_relaxed); }
  uint64_t GetDroppedCount() const { return m_dropped.load(std::memory_order_relaxed); }

 private:
  struct Line {
    std::time_t time;
    std::string text;  // whole, with its "\n"
  };

  size_t WritePendingLocked();
  void WriteLines(std::vector<Line>& lines);
  bool WriteDay(const Line* first, size_t count, size_t& written);
  bool OpenDay(int dateKey);
  void KeepUnwritten(std::vector<Line>& lines, size_t from);
  bool SaveBinFileLocked();
  bool LoadBinFile(const std::string& path, std::vector<Line>& lines);
  void ReportFailure(const std::string& path, int error);

  const CString m_name;
  const std::string m_fileBase;
  const std::string m_folder;
  const size_t m_capacity;
  std::atomic<int> m_enable;
  std::atomic<UINT> m_mask;
  std::atomic<uint64_t> m_written{0};
  std::atomic<uint64_t> m_dropped{0};

  // Producers hold this only to push; never across I/O.
  std::mutex m_queueLock;
  std::deque<std::shared_ptr<const CLogMessage>> m_queue;
  uint64_t m_dropsToReport = 0;
  std::time_t m_lastDropTime = 0;  // the time of the newest record lost; the DROPPED line carries it

  // Held while writing: one writer per object at a time keeps each record's line whole and in order.
  std::mutex m_writeLock;
  amwin::kobj::OwnedFd m_file;
  int m_fileDate = 0;
  std::vector<Line> m_unwritten;  // refused by the disk; written first next time
  bool m_failing = false;         // a failure was traced and no write has succeeded since
  bool m_binHasLines = false;     // the binary file holds lines of m_unwritten: remove it once they are out
};
