// A CFile over bytes in memory, so that a CArchive can serialise into a buffer (for pipes, sockets, shared
// memory and nested objects) or load from one. It also carries the nesting depth of the data store being
// loaded from it, so that nested stores can refuse data nested too deeply without any global counter.
#pragma once

#include <vector>

#include "platform/afx/CFile.h"

class ByteBufferFile : public CFile {
 public:
  // An empty file to write into.
  explicit ByteBufferFile(int nDepth = 0);
  // A file that reads (a copy of) the given bytes.
  ByteBufferFile(const void* pData, size_t nSize, int nDepth = 0);
  ~ByteBufferFile() override;

  UINT Read(void* lpBuf, UINT nCount) override;
  void Write(const void* lpBuf, UINT nCount) override;
  ULONGLONG Seek(LONGLONG lOff, UINT nFrom) override;
  ULONGLONG GetPosition() const override { return m_nPosition; }
  ULONGLONG GetLength() const override { return m_bytes.size(); }
  void SetLength(ULONGLONG dwNewLen) override;
  void Flush() override {}
  void Close() override {}
  void Abort() override {}

  const std::vector<BYTE>& GetBytes() const { return m_bytes; }
  std::vector<BYTE> TakeBytes() { return std::move(m_bytes); }
  int GetDepth() const { return m_nDepth; }

  // The depth recorded in the archive's file; 0 for an archive over any other file.
  static int DepthOf(CArchive& ar);

 private:
  std::vector<BYTE> m_bytes;
  size_t m_nPosition = 0;
  int m_nDepth;
};
