// The content agent base; see CMIMEContentAgent.h.
#include "mimeletter/CMIMEContentAgent.h"

#include <algorithm>
#include <cstring>

#include "family/textcodec/Base64.h"
#include "family/textcodec/Binary.h"
#include "family/textcodec/EightBit.h"
#include "family/textcodec/MIMEUUEnCode.h"
#include "family/textcodec/QuotPrint.h"
#include "family/textcodec/SevenBit.h"
#include "family/textcodec/UUEnCode.h"
#include "mimeletter/CAttachment.h"

IMPLEMENT_DYNCREATE(CMIMEContentAgent, CObject)

CMIMEContentAgent::CMIMEContentAgent() : m_Charset("none") {}

CMIMEContentAgent::CMIMEContentAgent(CAttachment* part) : m_ParentAttachment(part) {
  if (part == nullptr) {
    m_Charset = "none";
    return;
  }
  m_Charset = part->GetCharset();
  m_Encoding = part->GetContentEncod();
  m_Encoding.MakeLower();
  m_Encoding.Trim();
  if (part->IsCType(IAttType::multipart)) m_pCodec = std::make_unique<CEightBit>();
  else if (part->IsType(0x40)) m_pCodec = std::make_unique<CUUEnCode>();
  else m_pCodec.reset(MakeCodec(m_Encoding, false));
}

CMIMEContentAgent::~CMIMEContentAgent() = default;

CMIMECode* CMIMEContentAgent::MakeCodec(const CBufferEx<char>& encoding, bool fromSetEncoding) {
  if (encoding == "base64") return new CBase64;
  if (encoding == "quoted-printable") return new CQuotPrint;
  if (fromSetEncoding && encoding == "7bit") return new CSevenBit;
  if (encoding == "binary") return new CBinary;
  if (fromSetEncoding && encoding == "uuencoded") return new CUUEnCode;
  if (encoding == "x-uuencode") return new CMIME_UUEnCode;
  return new CEightBit;
}

void CMIMEContentAgent::SetEncoding(CBufferEx<char> encoding) {
  encoding.MakeLower();
  encoding.Trim();
  m_pCodec.reset(MakeCodec(encoding, true));
}

CMIMEContentAgent& CMIMEContentAgent::operator=(const CMIMEContentAgent& other) {
  if (this == &other) return *this;
  m_Encoding = other.m_Encoding;
  m_pCodec.reset(other.m_pCodec ? other.m_pCodec->Clone() : nullptr);
  m_pBodyText.reset(other.m_pBodyText ? new CBodyTextManager(*other.m_pBodyText) : nullptr);
  m_modifiedOnDisk = other.m_modifiedOnDisk;
  m_ParentAttachment = other.m_ParentAttachment;
  return *this;
}

int CMIMEContentAgent::DecodeBody(CBufferEx<char>&, CBufferEx<char>&, LONG&, int) { return 1; }

void CMIMEContentAgent::EncodeBody(int, CBufferEx<char>&, CBufferEx<wchar_t>, CBufferEx<wchar_t>) {}

void CMIMEContentAgent::PrepareInsertCharset(const wchar_t*, const wchar_t*, CBufferEx<char>*) {}

void CMIMEContentAgent::TransferEncodeBlocks(const std::function<int(char*, int)>& read, CBufferEx<char>& out) {
  if (!m_pCodec) return;
  constexpr int kBlock = 102400;
  CBufferEx<char> carry;
  LONG state = 0;
  for (bool last = false; !last;) {
    CBufferEx<char> chunk(carry);
    const int had = chunk.GetLength();
    const int got = read(chunk.GetBufferSetLength(had + kBlock) + had, kBlock);
    chunk.ReleaseBuffer(had + (got > 0 ? got : 0));
    last = got <= 0;
    state = 0;
    m_pCodec->TransferEncode(chunk, out, state, last ? 1 : 0);
    carry = state > 0 && state <= chunk.GetLength() ? chunk.Right(state) : CBufferEx<char>();
  }
}

void CMIMEContentAgent::TransferEncodeAll(const CBufferEx<char>& body, CBufferEx<char>& out) {
  int at = 0;
  TransferEncodeBlocks(
      [&](char* into, int room) {
        const int n = std::min(room, body.GetLength() - at);
        if (n > 0) std::memcpy(into, body.GetData() + at, static_cast<size_t>(n));
        at += n > 0 ? n : 0;
        return n;
      },
      out);
}

CBodyTextManager& CMIMEContentAgent::BodyText() {
  if (!m_pBodyText) m_pBodyText = std::make_unique<CBodyTextManager>();
  return *m_pBodyText;
}

void CMIMEContentAgent::EncodePartFile(CBufferEx<char>& out) {
  if (m_ParentAttachment == nullptr) return;
  CFile file;
  if (!file.Open(m_ParentAttachment->GetFullPath().GetString(),
                 CFile::modeRead | CFile::shareDenyNone | CFile::typeBinary)) {
    return;
  }
  TransferEncodeBlocks([&](char* into, int room) { return static_cast<int>(file.Read(into, static_cast<UINT>(room))); },
                       out);
}
