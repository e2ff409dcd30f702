// A block of 32-bit performance counters in a file that a writing process maps shared and readers copy. The
// file starts with a fixed header (magic, version, header size, counter count, writer pid)
// so that a reader never takes another file, or a block of another layout, for counters. A writer builds a
// fresh file beside the old one and renames it into place: a reader that still maps the old file keeps
// reading it safely, and no reader ever sees a half-written header. A reader copies the block rather than map
// it: the file lies in the service account's folder, and a mapping of a file cut short faults when read.
#pragma once

#include <string>
#include <vector>

#include "family/qel_system/CMemoryMappedFile.h"
#include "platform/win/WinTypes.h"

class CPerfCounterBlock {
 public:
  static constexpr DWORD kCounterCount = 64;
  static constexpr DWORD kVersion = 1;

  CPerfCounterBlock() = default;
  CPerfCounterBlock(const CPerfCounterBlock&) = delete;
  CPerfCounterBlock& operator=(const CPerfCounterBlock&) = delete;

  // Writer: a new block with every counter 0, replacing whatever file was at path.
  BOOL Create(const std::string& path);
  // Reader: a copy of the block at path as it is now (open it again for newer values); FALSE with
  // ERROR_BAD_FORMAT when it is not a whole block of this layout.
  BOOL OpenForRead(const std::string& path);
  void Close();
  BOOL IsOpen() const { return m_file.IsMapped() || !m_copy.empty(); }

  // The counter, for interlocked changes by the writer; null when index is out of range, the block is
  // not open, or it is open for reading only.
  LONG* GetCounter(DWORD index);
  // The counter's current value (0 when index is out of range or nothing is open).
  LONG ReadCounter(DWORD index) const;
  DWORD GetCounterCount() const;
  DWORD GetWriterPid() const;

  // "<root>/run/<name>.perf"; separators in name become '_'. The writer's form creates the run folder.
  static std::string WriterPath(const std::wstring& name);
  static std::string ReaderPath(const std::wstring& name);

 private:
  // The block's bytes: the writer's mapping or the reader's copy; null when nothing is open.
  const BYTE* Data() const;
  const LONG* CounterBase() const;

  CMemoryMappedFile m_file;
  std::vector<BYTE> m_copy;
};
