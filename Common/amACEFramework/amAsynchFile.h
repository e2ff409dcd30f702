// Reads and writes of a regular file that report like stream operations: the transfer itself runs on the
// calling (worker) thread, and its completion is posted to the handler's loop and delivered to the handler
// (handle_read_file, handle_write_file), so callers keep one completion-driven flow for sockets and files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "Common/amACEFramework/amMessageBlock.h"

class amHandler;
class amHandlerProxy;

class amAsynchFile {
 public:
  amAsynchFile() = default;

  // 0, or -1 for an invalid file. The file stays the caller's.
  int open(amHandler& handler, int file);
  bool IsOpen() const { return m_hFile >= 0; }
  int GetHandle() const { return m_hFile; }
  // Forgets the file.
  void Reset();

  // Up to `bytes` into the block's write position, from `offset`. 0 when the completion will come, -1 when
  // the operation could not start (not open).
  int read(const amMessageBlock& block, size_t bytes, uint64_t offset);
  // `bytes` from the block's read position, at `offset`; a short write is continued until all is written or
  // the system refuses.
  int write(const amMessageBlock& block, size_t bytes, uint64_t offset);

 private:
  std::shared_ptr<amHandlerProxy> m_pProxy;
  int m_hFile = -1;
};
