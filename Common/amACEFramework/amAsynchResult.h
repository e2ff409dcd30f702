// What a completed stream or file operation reports to its handler: the buffer it used, how many bytes were
// asked for and moved, and whether it succeeded (with the system error number when not).
#pragma once

#include <cstddef>
#include <cstdint>

#include "Common/amACEFramework/amMessageBlock.h"

class amAsynchResult {
 public:
  amAsynchResult(amMessageBlock& block, size_t bytesRequested, size_t bytesTransferred, int error,
                 uint64_t offset = 0)
      : m_Block(block),
        m_nRequested(bytesRequested),
        m_nTransferred(bytesTransferred),
        m_nError(error),
        m_nOffset(offset) {}

  amMessageBlock& message_block() const { return m_Block; }
  size_t bytes_requested() const { return m_nRequested; }
  size_t bytes_transferred() const { return m_nTransferred; }
  // 1 when the operation succeeded (a zero-byte read that succeeded is the peer's end of stream).
  int success() const { return m_nError == 0 ? 1 : 0; }
  // errno of the failure; 0 on success.
  int error() const { return m_nError; }
  // File operations: where in the file the operation ran.
  uint64_t offset() const { return m_nOffset; }

 private:
  amMessageBlock& m_Block;
  size_t m_nRequested;
  size_t m_nTransferred;
  int m_nError;
  uint64_t m_nOffset;
};
