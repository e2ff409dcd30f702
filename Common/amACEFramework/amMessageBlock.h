// A view of a caller's buffer with a read and a write position. The framework wraps the session's own
// buffers in message blocks, so no data is copied between the socket and the session; the block never owns
// the bytes, and the buffer must stay valid until the operation that uses it has completed.
#pragma once

#include <cstddef>

class amMessageBlock {
 public:
  amMessageBlock() = default;
  // Read and write positions both at the start.
  amMessageBlock(char* data, size_t size) : m_pBase(data), m_nSize(size), m_pRead(data), m_pWrite(data) {}

  char* base() const { return m_pBase; }
  size_t size() const { return m_nSize; }
  char* rd_ptr() const { return m_pRead; }
  char* wr_ptr() const { return m_pWrite; }
  // Advance the positions; the write position never passes the end, the read position never the write one.
  void rd_ptr(size_t n);
  void wr_ptr(size_t n);
  // Bytes between the read and the write position, and room after the write position.
  size_t length() const { return static_cast<size_t>(m_pWrite - m_pRead); }
  size_t space() const { return m_nSize - static_cast<size_t>(m_pWrite - m_pBase); }
  // Forgets the buffer.
  void release();

 private:
  char* m_pBase = nullptr;
  size_t m_nSize = 0;
  char* m_pRead = nullptr;
  char* m_pWrite = nullptr;
};
