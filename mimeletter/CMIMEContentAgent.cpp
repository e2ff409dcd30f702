// The content agent base; see CMIMEContentAgent.h.
#include "mimeletter/CMIMEContentAgent.h"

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

// The codec follows the part's type before its encoding: a multipart part gets CEightBit and a
// part flagged as uuencoded gets CUUEnCode, whatever its transfer encoding says.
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
  else if (part->IsType(attflag::kUuencoded))
    m_pCodec = std::make_unique<CUUEnCode>();
  else m_pCodec.reset(MakeCodec(m_Encoding, false));
}

CMIMEContentAgent::~CMIMEContentAgent() = default;

// Names are matched exactly, so callers lower-case and trim them first; with fromSetEncoding
// false, "7bit" and "uuencoded" fall through to CEightBit, as does any unknown name.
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
  // A copy decodes and re-encodes the same text: without the charset it would write it in another one.
  m_Charset = other.m_Charset;
  // The codec is cloned and the body text copied, so the copy decodes and encodes without touching
  // the source agent's state; the parent attachment pointer is shared.
  m_pCodec.reset(other.m_pCodec ? other.m_pCodec->Clone() : nullptr);
  m_pBodyText.reset(other.m_pBodyText ? new CBodyTextManager(*other.m_pBodyText) : nullptr);
  m_modifiedOnDisk = other.m_modifiedOnDisk;
  m_ParentAttachment = other.m_ParentAttachment;
  return *this;
}

int CMIMEContentAgent::DecodeBody(CBufferEx<char>&, CBufferEx<char>&, LONG&, int) { return 1; }

int CMIMEContentAgent::DecodeBlock(std::string_view in, CBufferEx<char>& out, std::string_view& text, LONG& state,
                                   int flag) {
  text = {};
  // The view is copied into a buffer because DecodeBody takes a mutable buffer.
  CBufferEx<char> block(in);
  return DecodeBody(block, out, state, flag);
}

void CMIMEContentAgent::EncodeBody(int, CBufferEx<char>&, CBufferEx<wchar_t>, CBufferEx<wchar_t>) {}

void CMIMEContentAgent::PrepareInsertCharset(const wchar_t*, const wchar_t*, CBufferEx<char>*) {}

void CMIMEContentAgent::TransferEncodeAll(CBufferEx<char>& body, CBufferEx<char>& out) {
  if (!m_pCodec) return;
  // The body is in memory already: one pass, the codec's state closed at its end.
  LONG state = 0;
  m_pCodec->TransferEncode(body, out, state, 1);
}

void CMIMEContentAgent::TransferEncodePieces(std::initializer_list<CBufferEx<char>*> pieces, CBufferEx<char>& out) {
  if (!m_pCodec) return;
  // Every codec encodes a body given in blocks as it encodes it whole; the last piece closes its state.
  LONG state = 0;
  // Example with an empty banner, the text and a footer: the banner is skipped, the text is
  // encoded with flag 0 and the footer with flag 1; the last piece is passed even when empty.
  size_t left = pieces.size();
  for (CBufferEx<char>* piece : pieces) {
    --left;
    if (left > 0 && piece->IsEmpty()) continue;
    m_pCodec->TransferEncode(*piece, out, state, left == 0 ? 1 : 0);
  }
}

CBodyTextManager& CMIMEContentAgent::BodyText() {
  // Created on first use, so GetBodyText may return null until a derived agent calls this.
  if (!m_pBodyText) m_pBodyText = std::make_unique<CBodyTextManager>();
  return *m_pBodyText;
}

void CMIMEContentAgent::EncodePartFile(CBufferEx<char>& out) {
  if (m_ParentAttachment == nullptr) return;
  CFile file;
  // A file that cannot be opened, or a missing codec, leaves `out` unchanged.
  if (!file.Open(m_ParentAttachment->GetFullPath().GetString(),
                 CFile::modeRead | CFile::shareDenyNone | CFile::typeBinary)) {
    return;
  }
  if (!m_pCodec) return;
  // Blocks of a part file that may be large; one buffer serves every block.
  constexpr int kBlock = 102400;
  CBufferEx<char> chunk;
  chunk.Preallocate(kBlock);
  for (bool last = false; !last;) {
    const UINT got = file.Read(chunk.GetBufferSetLength(kBlock), kBlock);
    chunk.SetLength(static_cast<int>(got));
    // The loop ends only on a read of 0 bytes, so that empty block makes the last call: a
    // 150000-byte file gives three calls, of 102400, 47600 and 0 bytes.
    last = got == 0;
    LONG state = 0;
    m_pCodec->TransferEncode(chunk, out, state, last ? 1 : 0);
  }
}
