// The octet-stream agent; see CAppOctetStream.h.
#include "mimeletter/CAppOctetStream.h"

IMPLEMENT_DYNCREATE(CAppOctetStream, CMIMEContentAgent)

CAppOctetStream::CAppOctetStream() = default;
CAppOctetStream::CAppOctetStream(CAttachment* part) : CMIMEContentAgent(part) {}
CAppOctetStream::~CAppOctetStream() = default;

int CAppOctetStream::DecodeBody(CBufferEx<char>& in, CBufferEx<char>& out, LONG& state, int flag) {
  return Decode(in.View(), out, state, flag);
}

int CAppOctetStream::DecodeBlock(std::string_view in, CBufferEx<char>& out, std::string_view& text, LONG& state,
                                 int flag) {
  text = {};
  return Decode(in, out, state, flag);
}

int CAppOctetStream::Decode(std::string_view in, CBufferEx<char>& out, LONG& state, int flag) {
  if (!m_pCodec) return 1;
  if (m_Charset.IsEmpty() || m_Charset == "none") return m_pCodec->TransferDecodeView(in, out, state, flag);
  CBufferEx<char> decoded;
  const int result = m_pCodec->TransferDecodeView(in, decoded, state, flag);
  BodyText().Take(std::move(decoded), m_Charset, flag);
  if (flag == 0) m_pBodyText->GetDecodedTextUTF8(out);
  return result;
}

bool CAppOctetStream::PassesBytesThrough() const {
  if (!m_pCodec || !(m_Charset.IsEmpty() || m_Charset == "none")) return false;
  return m_pCodec->CopiesThrough();
}

void CAppOctetStream::EncodeBody(int, CBufferEx<char>& out, CBufferEx<wchar_t>, CBufferEx<wchar_t>) {
  // A part with a charset holds its text as UTF-8 in the file; unless a plug-in replaced the file, the bytes in
  // the declared charset are the ones the header describes.
  if (m_pBodyText && m_modifiedOnDisk == 0) {
    CBufferEx<char> text = m_pBodyText->GetEncodedText();
    TransferEncodeAll(text, out);
    return;
  }
  EncodePartFile(out);
}
