// The body text agents' base; see CTextMimeContent.h.
#include "mimeletter/CTextMimeContent.h"

#include "family/qelplatform/CharacterEncoding.h"

IMPLEMENT_DYNAMIC(CTextMimeContent, CMIMEContentAgent)

CTextMimeContent::CTextMimeContent() = default;
CTextMimeContent::CTextMimeContent(CAttachment* part) : CMIMEContentAgent(part) {}
CTextMimeContent::~CTextMimeContent() = default;

bool CTextMimeContent::Accumulate(CBufferEx<char>& in, CBufferEx<char>& text, LONG& state, int flag, int& result) {
  CBufferEx<char> decoded;
  result = m_pCodec ? m_pCodec->TransferDecode(in, decoded, state, flag) : 1;
  BodyText().Init(decoded, m_Charset, flag);
  if (flag != 0) return false;
  m_pBodyText->GetDecodedTextUTF8(text);
  return true;
}

bool StartsWithUtf8Mark(const CBufferEx<char>& text) {
  return CharacterEncoding::hasUTF8ByteOrderMark(text.GetData(), static_cast<size_t>(text.GetLength()));
}

void AppendUtf8Mark(CBufferEx<char>& out) {
  out.Append(reinterpret_cast<const char*>(CharacterEncoding::UTF8ByteOrderMark),
             static_cast<int>(CharacterEncoding::UTF8ByteOrderMarkLen));
}
