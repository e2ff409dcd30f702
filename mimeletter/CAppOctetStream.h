// The content agent of non-text parts (and of text parts that are attachments): the decoded bytes go to the
// part file as they are, or as UTF-8 text when the part declares a charset.
#pragma once

#include "mimeletter/CMIMEContentAgent.h"

class CAppOctetStream : public CMIMEContentAgent {
  DECLARE_DYNCREATE(CAppOctetStream)

 public:
  CAppOctetStream();
  explicit CAppOctetStream(CAttachment* part);
  ~CAppOctetStream() override;

  int DecodeBody(CBufferEx<char>& in, CBufferEx<char>& out, LONG& state, int flag) override;
};
