// The message and part file; see CFileMsg.h.
#include "mimeletter/CFileMsg.h"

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
