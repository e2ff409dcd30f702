// The file under every message and every MIME part: the class library's CFile with one look-ahead read, so a
// reader can tell whether a delimiter straddles the end of what it read.
#pragma once

#include "family/bytebuf/BufferEx.h"
#include "platform/afx/CFile.h"

class CFileMsg : public CFile {
 public:
  CFileMsg();
  // Opens as CFile does; failures are the base class's exceptions.
  CFileMsg(LPCWSTR fileName, UINT openFlags);
  ~CFileMsg() override;

  // Reads up to count + lookAhead bytes; keeps `count` of them in `buf` and steps the file back over the rest.
  // Returns how many bytes (at most lookAhead) follow the ones kept: 0 or less when the file ended within the
  // requested bytes (-count when nothing was read).
  int ReadAhead(CBufferEx<char>& buf, int count, int lookAhead);
  // The same read under the name the part code uses.
  int ReadBuf(CBufferEx<char>& buf, int count, int lookAhead) { return ReadAhead(buf, count, lookAhead); }
  int GetLookAhead() const { return m_nLookAhead; }

 private:
  int m_nLookAhead = 0;
};
