// A part copied from another (with its subtree) and written by a serialiser of its own. Three settings: the
// first says whether the part's own header is written (1 by default); the second asks the message writer for no
// delimiter line in front of the part, the third for no closing delimiter on its account (both 0 by default).
// The copy shares the original's files (see CAttachment's copy constructor): deleting the original leaves them.
#pragma once

#include "mimeletter/CAttachment.h"

class CAttachmentEx : public CAttachment {
 public:
  explicit CAttachmentEx(const CAttachment& source);
  ~CAttachmentEx() override;

  BOOL SetWriteHeader(int value);
  BOOL SetNoDelimiterBefore(int value);
  BOOL SetNoClosingDelimiter(int value);
  int GetWriteHeader() const { return m_nWriteHeader; }
  int GetNoDelimiterBefore() const { return m_nNoDelimiterBefore; }
  int GetNoClosingDelimiter() const { return m_nNoClosingDelimiter; }

  // The serialiser: the header when the first setting asks for it, then a multipart part (other than mixed, or
  // mixed with a change below it) as its children between boundary lines (one without children and unchanged as
  // its stored bytes), an attached message changed inside
  // rebuilt from its parts, any other part as its stored bytes or, when its file was rewritten or it is the
  // body text, encoded anew with its banner and footer.
  void WritePart(CBufferEx<char>& out) override;

 private:
  // The boundary line the children go between; writes the Content-Type line when `header` is set.
  CBufferEx<char> WriteContentType(CBufferEx<char>& out, bool header);
  void WriteHeader(CBufferEx<char>& out, CBufferEx<char>& boundary);
  void WriteBody(CBufferEx<char>& out);

  int m_nWriteHeader = 1;
  int m_nNoDelimiterBefore = 0;
  int m_nNoClosingDelimiter = 0;
};
