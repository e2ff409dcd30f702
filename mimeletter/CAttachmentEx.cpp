// The extended part; see CAttachmentEx.h.
#include "mimeletter/CAttachmentEx.h"

#include <memory>

#include "family/bytebuf/TextConvert.h"
#include "mimeletter/CMIMEContentAgent.h"
#include "mimeletter/CMimeLetter2.h"
#include "platform/win/WinFile.h"

CAttachmentEx::CAttachmentEx(const CAttachment& source) : CAttachment(source) {}
CAttachmentEx::~CAttachmentEx() = default;

BOOL CAttachmentEx::SetWriteHeader(int value) {
  m_nWriteHeader = value;
  return TRUE;
}

BOOL CAttachmentEx::SetNoDelimiterBefore(int value) {
  m_nNoDelimiterBefore = value;
  return TRUE;
}

BOOL CAttachmentEx::SetNoClosingDelimiter(int value) {
  m_nNoClosingDelimiter = value;
  return TRUE;
}

void CAttachmentEx::WritePart(CBufferEx<char>& out) {
  if (IsType(attflag::kNotWrittenOut)) return;
  // The same change check as the part writer: a multipart/mixed part or an attached message goes out from its
  // stored bytes only when nothing at or below it changed.
  const bool changed = IsChangedForWriting();
  CAttachment* const messageHead = changed ? PrepareMessageRebuild() : nullptr;
  CBufferEx<char> boundary = WriteContentType(out, false);
  if (m_nWriteHeader != 0) WriteHeader(out, boundary);
  if (IsCType(multipart) && (!IsSubType(mixed) || (changed && !boundary.IsEmpty()))) {
    if (GetChildPtr() != nullptr) {
      WriteChildren(out, boundary);
    } else if (!changed) {
      // No children to write but bytes as they were read (the text behind a message's alternative body):
      // they go out as they stood.
      WriteBody(out);
    }
    return;
  }
  if (messageHead != nullptr) {
    WriteAttachedMessage(out, *messageHead);
    return;
  }
  WriteBody(out);
}

CBufferEx<char> CAttachmentEx::WriteContentType(CBufferEx<char>& out, bool header) {
  const bool hasType = !m_ContentType.IsEmpty() && (m_HeaderType & 0x80) == 0;
  if (!hasType || IsType(attflag::kHeaderAsRead)) return m_ContentType.GetBoundary();
  if (IsCType(multipart) && !IsSubType(mixed)) {
    if (IsType(attflag::kFirstAlternative)) {
      return m_pMimeLetter != nullptr ? m_pMimeLetter->GetContentType()->GetBoundary() : m_Boundary;
    }
    const CBufferEx<char> boundary = SettleBoundary();
    if (header) {
      out.Append("Content-Type: ");
      out.Append(m_ContentType);
      out.Append("\r\n");
    }
    return boundary;
  }
  // A mixed part goes out as it was read unless changed; a placeholder boundary makes it changed, and is no
  // boundary to send.
  if (IsCType(multipart) && HasPlaceholderBoundary()) SettleBoundary();
  if (header) {
    out.Append("Content-Type: ");
    out.Append(m_ContentType);
    out.Append("\r\n");
  }
  return m_ContentType.GetBoundary();
}

void CAttachmentEx::WriteHeader(CBufferEx<char>& out, CBufferEx<char>& boundary) {
  if (IsType(attflag::kHeaderAsRead)) {
    if (IsType(attflag::kUuencoded)) {
      out.Append("\r\nbegin 666 ");
      out.Append(W2AEX(GetActualName().GetString()));
      out.Append("\r\n");
    }
    return;
  }
  const int before = out.GetLength();
  boundary = WriteContentType(out, true);
  const bool typeWritten = out.GetLength() > before;
  if (!IsType(attflag::kFirstAlternative)) {
    // The other fields: the Content-Type line is written above, the blank line below.
    std::unique_ptr<CKYRHeaderParser> others(GetHeaderParser().Clone());
    others->DeleteField("Content-Type");
    others->SetNoWriteTerminator(true);
    others->Write(out, false, true);
  }
  if (!IsType(attflag::kFirstAlternative) || typeWritten) out.Append("\r\n");
  out.Append(GetComment());
}

void CAttachmentEx::WriteBody(CBufferEx<char>& out) {
  const int parseResult = ReadParseResult();
  if (parseResult == 3 || parseResult == 4) {
    AppendFileBytes(out);
    return;
  }
  CMIMEContentAgent* agent = GetHandler();
  const DWORD attributes = GetFileAttributesW(GetFullPath().GetString());
  const bool rewritten = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_ARCHIVE) != 0;
  if (agent != nullptr && (rewritten || IsType(attflag::kBodyText))) {
    agent->EncodeBody(0, out, GetAttBanner(), GetAttFooter());
  } else if (GetAttachmentOffsets()->start != -1) {
    DumpOriginalAtt(out);
  } else if (agent != nullptr) {
    agent->EncodeBody(0, out, CBufferEx<wchar_t>(), CBufferEx<wchar_t>());
  }
}
