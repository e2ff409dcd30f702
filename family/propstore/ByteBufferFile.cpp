// A CFile over bytes in memory.
#include "family/propstore/ByteBufferFile.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/afx/CArchive.h"

ByteBufferFile::ByteBufferFile(int nDepth) : m_nDepth(nDepth) {}

// The bytes are copied into the file's own vector, so the caller's buffer may be freed once this
// returns; reading starts at position 0.
ByteBufferFile::ByteBufferFile(const void* pData, size_t nSize, int nDepth)
    : m_bytes(static_cast<const BYTE*>(pData), static_cast<const BYTE*>(pData) + nSize), m_nDepth(nDepth) {}

ByteBufferFile::~ByteBufferFile() = default;

UINT ByteBufferFile::Read(void* lpBuf, UINT nCount) {
  // Seek may leave the position past the end, so the available count is clamped to 0 there instead
  // of wrapping; Read then returns 0.
  size_t nAvailable = m_nPosition < m_bytes.size() ? m_bytes.size() - m_nPosition : 0;
  size_t nRead = std::min<size_t>(nCount, nAvailable);
  if (nRead > 0) {
    std::memcpy(lpBuf, m_bytes.data() + m_nPosition, nRead);
    m_nPosition += nRead;
  }
  return static_cast<UINT>(nRead);
}

void ByteBufferFile::Write(const void* lpBuf, UINT nCount) {
  if (nCount == 0) {
    return;
  }
  // A write past the end grows the vector, and resize zero-fills any gap left by an earlier Seek:
  // with size 4 and position 6, writing 2 bytes gives size 8 with bytes 4 and 5 zero.
  size_t nEnd = m_nPosition + nCount;
  if (nEnd > m_bytes.size()) {
    m_bytes.resize(nEnd);
  }
  std::memcpy(m_bytes.data() + m_nPosition, lpBuf, nCount);
  m_nPosition = nEnd;
}

ULONGLONG ByteBufferFile::Seek(LONGLONG lOff, UINT nFrom) {
  LONGLONG base = 0;
  if (nFrom == current) {
    base = static_cast<LONGLONG>(m_nPosition);
  } else if (nFrom == end) {
    base = static_cast<LONGLONG>(m_bytes.size());
  }
  // Refuses a target before the start and a sum that would overflow LONGLONG; a target past the
  // end is allowed, and any nFrom other than current or end counts from the start.
  if ((lOff < 0 && base + lOff < 0) || (lOff > 0 && base > std::numeric_limits<LONGLONG>::max() - lOff)) {
    AfxThrowInvalidArgException();
  }
  m_nPosition = static_cast<size_t>(base + lOff);
  return m_nPosition;
}

void ByteBufferFile::SetLength(ULONGLONG dwNewLen) {
  m_bytes.resize(static_cast<size_t>(dwNewLen));
  // Whether the file shrank or grew, the position is left at the new end.
  m_nPosition = m_bytes.size();
}

int ByteBufferFile::DepthOf(CArchive& ar) {
  // dynamic_cast yields null for an archive over any other CFile class, which gives depth 0.
  const auto* pFile = dynamic_cast<const ByteBufferFile*>(ar.GetFile());
  return pFile != nullptr ? pFile->m_nDepth : 0;
}
