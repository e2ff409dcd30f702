// The base of the body text agents: the part's body is kept as charset-aware text and handed out whole, as
// UTF-8, once the last block has arrived. (Classification of the decoded text comes with the classifier.)
#pragma once

#include "mimeletter/CMIMEContentAgent.h"

class CTextMimeContent : public CMIMEContentAgent {
  DECLARE_DYNAMIC(CTextMimeContent)

 public:
  ~CTextMimeContent() override;

 protected:
  CTextMimeContent();
  explicit CTextMimeContent(CAttachment* part);
  // Accumulates a decoded block; with `flag` 0 puts the whole text as UTF-8 into `text` and returns true.
  bool Accumulate(CBufferEx<char>& in, CBufferEx<char>& text, LONG& state, int flag, int& result);
};

// Whether the text begins with the UTF-8 byte-order mark.
bool StartsWithUtf8Mark(const CBufferEx<char>& text);
void AppendUtf8Mark(CBufferEx<char>& out);
