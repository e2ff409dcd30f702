// The agent of a plain-text body part: the whole text as UTF-8, behind a byte-order mark when it holds any byte
// of 0x80 or above, with right-to-left override runs shown in reading order.
#pragma once

#include "mimeletter/CTextMimeContent.h"

class CTextPlain : public CTextMimeContent {
  DECLARE_DYNCREATE(CTextPlain)

 public:
  CTextPlain();
  CTextPlain(CAttachment* part, int value);
  ~CTextPlain() override;

  CMIMEContentAgent& operator=(const CMIMEContentAgent& other) override;
  int DecodeBody(CBufferEx<char>& in, CBufferEx<char>& out, LONG& state, int flag) override;

 private:
  int m_nValue = 72;
};
