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

CBodyTextManager& CMIMEContentAgent::BodyText() {
  if (!m_pBodyText) m_pBodyText = std::make_unique<CBodyTextManager>();
  return *m_pBodyText;
}
