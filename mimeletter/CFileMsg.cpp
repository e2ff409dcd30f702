// The message and part file; see CFileMsg.h.
#include "mimeletter/CFileMsg.h"

#include <unistd.h>

#include <cerrno>

#include "platform/afx/CException.h"

CFileMsg::CFileMsg() = default;

CFileMsg::CFileMsg(LPCWSTR fileName, UINT openFlags) : CFile(fileName, openFlags) {}

CFileMsg::~CFileMsg() = default;

int CFileMsg::ReadAhead(CBufferEx<char>& buf, int count, int lookAhead) {
  if (count < 0) count = 0;
  if (lookAhead < 0) lookAhead = 0;
  const int total = count + lookAhead;
  char* area = buf.GetBufferSetLength(total);
  const int got = total > 0 ? static_cast<int>(Read(area, static_cast<UINT>(total))) : 0;
  m_nLookAhead = got - count;
  if (got > count) {
    Seek(-static_cast<LONGLONG>(got - count), CFile::current);
    buf.SetLength(count);
  } else {
    buf.SetLength(got);
  }
  return m_nLookAhead;
}

BOOL CFileMsg::Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError) {
  m_nPosition = -1;
  return CFile::Open(lpszFileName, nOpenFlags, pError);
}

UINT CFileMsg::Read(void* lpBuf, UINT nCount) {
  const int fd = Descriptor();
  if (nCount == 0) return 0;
  if (lpBuf == nullptr) AfxThrowInvalidArgException();
  const LONGLONG at = m_nPosition;
  m_nPosition = -1;  // stays unknown if the read throws
  for (;;) {
    const ssize_t got = ::read(fd, lpBuf, nCount);
    if (got >= 0) {
      if (at >= 0) m_nPosition = at + got;
      return static_cast<UINT>(got);
    }
    if (errno != EINTR) ThrowLastErrno();
  }
}

void CFileMsg::Write(const void* lpBuf, UINT nCount) {
  const LONGLONG at = m_nPosition;
  m_nPosition = -1;
  CFile::Write(lpBuf, nCount);
  if (at >= 0) m_nPosition = at + nCount;
}

ULONGLONG CFileMsg::Seek(LONGLONG lOff, UINT nFrom) {
  // Already there: nothing to ask of the system (an open file is still required, as the base requires it).
  if (nFrom == CFile::begin && m_nPosition >= 0 && lOff == m_nPosition && m_hFile != CFile::hFileNull) {
    return static_cast<ULONGLONG>(m_nPosition);
  }
  m_nPosition = -1;
  const ULONGLONG position = CFile::Seek(lOff, nFrom);
  m_nPosition = static_cast<LONGLONG>(position);
  return position;
}

ULONGLONG CFileMsg::GetPosition() const {
  if (m_nPosition < 0) m_nPosition = static_cast<LONGLONG>(CFile::GetPosition());
  return static_cast<ULONGLONG>(m_nPosition);
}

void CFileMsg::Close() {
  m_nPosition = -1;
  CFile::Close();
}

void CFileMsg::Abort() {
  m_nPosition = -1;
  CFile::Abort();
}

int CFileMsg::ReadAt(LONGLONG offset, CBufferEx<char>& buf, int count) {
  if (count <= 0) return 0;
  const int fd = Descriptor();
  const int had = buf.GetLength();
  char* area = buf.GetBufferSetLength(had + count) + had;
  ssize_t got;
  do {
    got = ::pread(fd, area, static_cast<size_t>(count), static_cast<off_t>(offset));
  } while (got < 0 && errno == EINTR);
  buf.SetLength(had + (got > 0 ? static_cast<int>(got) : 0));
  return got > 0 ? static_cast<int>(got) : 0;
}
