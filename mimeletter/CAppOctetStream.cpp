// The octet-stream agent; see CAppOctetStream.h.
#include "mimeletter/CAppOctetStream.h"

IMPLEMENT_DYNCREATE(CAppOctetStream, CMIMEContentAgent)

CAppOctetStream::CAppOctetStream() = default;
CAppOctetStream::CAppOctetStream(CAttachment* part) : CMIMEContentAgent(part) {}
CAppOctetStream::~CAppOctetStream() = default;

int CAppOctetStream::DecodeBody(CBufferEx<char>& in, CBufferEx<char>& out, LONG& state, int flag) {
  if (!m_pCodec) return 1;
  if (m_Charset.IsEmpty() || m_Charset == "none") return m_pCodec->TransferDecode(in, out, state, flag);
  CBufferEx<char> decoded;
  const int result = m_pCodec->TransferDecode(in, decoded, state, flag);
  BodyText().Init(decoded, m_Charset, flag);
  if (flag == 0) m_pBodyText->GetDecodedTextUTF8(out);
  return result;
}
