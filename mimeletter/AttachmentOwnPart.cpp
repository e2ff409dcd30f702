// A piece of a body read under its message's header becoming a part with a header of its own: when a message's
// single body is joined by other parts (the body becomes multipart/mixed), and when such a piece, or a copy of
// it, leaves the place where that header stood; see CAttachment.h.
#include "family/bytebuf/TextConvert.h"
#include "family/textcodec/MIMEUUEnCode.h"
#include "mimeletter/CAttachment.h"
#include "mimeletter/CMIMEContentAgent.h"
#include "mimeletter/CMimeLetter2.h"

void CAttachment::MakeOwnPart(CKYRHeaderParser* fields, CMimeLetter2* transferFrom, bool first) {
  SetType(GetType() & ~(attflag::kFirstAlternative | attflag::kHeaderAsRead));
  if (IsType(attflag::kUuencoded)) {
    const CBufferEx<char> name = W2AEX(GetDeclaredName().GetString());
    GetHandler()->SetEncoding("x-uuencode");
    if (auto* codec = dynamic_cast<CMIME_UUEnCode*>(GetHandler()->GetCodec())) codec->SetFileName(name.GetData());
    SetContentType("application/octet-stream");
    SetContentEncod("X-UUencode");
    CBufferEx<char> disposition("attachment; filename=\"");
    disposition.Append(name);
    disposition.Append("\"");
    SetContentDisp(disposition.GetData());
    GetHeaderParser().AddTerminator();
  } else if (first && transferFrom != nullptr) {
    TransferConfig2Attach(*transferFrom);
  } else if (first && fields != nullptr) {
    CopyContentFields(*fields);
  } else {
    // A text piece after a uuencoded block.
    SetContentType("text/plain");
    GetHeaderParser().AddTerminator();
  }
}

CKYRHeaderParser* CAttachment::BorrowedHeader() const {
  if (!IsType(attflag::kHeaderAsRead | attflag::kFirstAlternative) || IsType(attflag::kNotWrittenOut)) return nullptr;
  if (m_pParent == nullptr) {
    const CAttachment* eldest = this;
    while (eldest->m_pESibling != nullptr) eldest = eldest->m_pESibling;
    if (m_pMimeLetter == nullptr || eldest != m_pMimeLetter->GetHeadPart()) return nullptr;
    return m_pMimeLetter->CHeader::GetHeaderParser();
  }
  // The body of an attached message, read under that message's header.
  if (m_pParent->m_bMessageType && m_pParent->m_pParserResults) return m_pParent->m_pParserResults->GetParser();
  return nullptr;
}

bool CAttachment::IsFirstPiece() const {
  for (const CAttachment* elder = m_pESibling; elder != nullptr; elder = elder->m_pESibling) {
    if (elder->IsType(attflag::kHeaderAsRead | attflag::kFirstAlternative) &&
        !elder->IsType(attflag::kNotWrittenOut)) {
      return false;
    }
  }
  return true;
}

void CAttachment::OwnHeaderFrom(const CAttachment& piece) {
  CKYRHeaderParser* const fields = piece.BorrowedHeader();
  if (fields == nullptr) return;
  // Its stored bytes begin with the line break its message's header ended with.
  if (piece.m_pParent == nullptr) m_bShared = piece.m_pMimeLetter->HeaderSharesLineBreak() ? TRUE : FALSE;
  MakeOwnPart(fields, nullptr, piece.IsFirstPiece());
}
