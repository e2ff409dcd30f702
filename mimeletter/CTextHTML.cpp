// The HTML agent; see CTextHTML.h.
#include "mimeletter/CTextHTML.h"

IMPLEMENT_DYNCREATE(CTextHTML, CTextMimeContent)

CTextHTML::CTextHTML() = default;
CTextHTML::CTextHTML(CAttachment* part) : CTextMimeContent(part) {}
CTextHTML::~CTextHTML() = default;

int CTextHTML::DecodeBody(CBufferEx<char>& in, CBufferEx<char>& out, LONG& state, int flag) {
  CBufferEx<char> text;
  int result = 1;
  if (!Accumulate(in, text, state, flag, result)) return result;
  if (!StartsWithUtf8Mark(text)) AppendUtf8Mark(out);
  out.Append(text);
  return result;
}
