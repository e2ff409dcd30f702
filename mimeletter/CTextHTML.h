// The agent of an HTML body part: the whole text as UTF-8, always behind a byte-order mark.
#pragma once

#include "mimeletter/CTextMimeContent.h"

class CTextHTML : public CTextMimeContent {
  DECLARE_DYNCREATE(CTextHTML)

 public:
  CTextHTML();
  explicit CTextHTML(CAttachment* part);
  ~CTextHTML() override;

  int DecodeBody(CBufferEx<char>& in, CBufferEx<char>& out, LONG& state, int flag) override;
};
