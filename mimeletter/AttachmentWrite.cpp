// Writing a part back as MIME text: the part writer (operator<<), the stored bytes of a part, and the hand-over
// of banners and footers to body text parts; see CAttachment.h and MimeWriter.h.
//
// A part that nothing changed at or below is written from the bytes it was read from, so an untouched message
// goes out byte for byte. A changed multipart part is rebuilt child by child under its own boundary (a stripped
// attachment deep in the tree must not return with its parent's stored bytes), and so is an attached message
// changed inside (its header, then its parts); a changed leaf is encoded anew by its content agent.
#include <algorithm>
#include <memory>
#include <vector>

#include "family/bytebuf/TextConvert.h"
#include "family/propstore/IDataStore.h"
#include "mimeletter/BoundaryGenerator.h"
#include "mimeletter/CAppOctetStream.h"
#include "mimeletter/CAttachment.h"
#include "mimeletter/CMIMEContentAgent.h"
#include "mimeletter/CMimeLetter2.h"
#include "mimeletter/CPropertyDataStore.h"
#include "mimeletter/CTextHTML.h"
#include "mimeletter/CTextMimeContent.h"
#include "mimeletter/CTextPlain.h"
#include "mimeletter/MimeWriter.h"
#include "platform/win/WinFile.h"

namespace {
constexpr int kBlock = 102400;
const char kPlaceholder[] = "TO-BE-REPLACED";

// Appends `length` bytes of `file` from `start`, leaving the file's position as it was.
void AppendRange(CFile& file, int32_t start, int32_t length, CBufferEx<char>& out) {
  const ULONGLONG position = file.GetPosition();
  file.Seek(start, CFile::begin);
  const int before = out.GetLength();
  char* area = out.GetBufferSetLength(before + length) + before;
  const UINT got = file.Read(area, static_cast<UINT>(length));
  out.SetLength(before + static_cast<int>(got));
  file.Seek(static_cast<LONGLONG>(position), CFile::begin);
}

// Reads a whole file by path; empty when it cannot be read.
CBufferEx<char> ReadWholeFile(const CStringW& path) {
  CBufferEx<char> bytes;
  CFile file;
  if (!path.IsEmpty() && file.Open(path.GetString(), CFile::modeRead | CFile::shareDenyNone)) {
    mimeletter::AppendToEnd(file, bytes);
  }
  return bytes;
}

void DropLineBreak(CBufferEx<char>& out) {
  const int length = out.GetLength();
  if (length >= 2 && out[length - 2] == '\r' && out[length - 1] == '\n') out.SetLength(length - 2);
  else if (length >= 1 && (out[length - 1] == '\n' || out[length - 1] == '\r')) out.SetLength(length - 1);
}

// An attached message rebuilt from its parts goes out as plain text: a base64 or quoted-printable label (never
// valid for message/rfc822, but seen) would no longer describe it.
void LabelRebuiltMessage(CAttachment& part) {
  CBufferEx<char> encoding = part.GetContentEncod();
  encoding.MakeLower();
  encoding.Trim();
  if (encoding == "base64" || encoding == "quoted-printable") part.SetContentEncod("8bit");
}

bool Holds(const std::vector<CBufferEx<char>>& boundaries, const CBufferEx<char>& boundary) {
  return std::find(boundaries.begin(), boundaries.end(), boundary) != boundaries.end();
}

void SetLastValue(CKYRHeaderParser& header, const char* name, const CBufferEx<char>& value) {
  auto values = header.GetVariable(name, 3, 1, CKYRHeaderParser::kNoOrder);
  if (!values.empty()) *static_cast<CBufferEx<char>*>(values.back()) = value;
}

bool ArchiveBitSet(const CStringW& path) {
  if (path.IsEmpty()) return false;
  const DWORD attributes = GetFileAttributesW(path.GetString());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_ARCHIVE) != 0;
}
}  // namespace

void mimeletter::AppendToEnd(CFile& file, CBufferEx<char>& out) {
  for (;;) {
    const int before = out.GetLength();
    char* area = out.GetBufferSetLength(before + kBlock) + before;
    const UINT got = file.Read(area, kBlock);
    out.SetLength(before + static_cast<int>(got));
    if (got < static_cast<UINT>(kBlock)) break;
  }
}

CBufferEx<char>& operator<<(CBufferEx<char>& out, CAttachment& part) {
  part.WritePart(out);
  return out;
}

int CAttachment::ReadParseResult() {
  int result = 0;
  ReadDataStoreInt(m_pDataStore.get(), L"ParseResult", result, 0);
  return result;
}

void CAttachment::MarkParentChanged() {
  if (auto* parent = static_cast<CAttachment*>(FindImmediateParent())) parent->m_bChildrenChanged = true;
}

void CAttachment::DumpOriginalAtt(CBufferEx<char>& out) {
  if (m_AttOffsets.start < 0 || m_AttOffsets.length <= 0) return;
  // Top-level parts were read from the message file, all others from their parent's file.
  auto* parent = static_cast<CAttachment*>(FindImmediateParent());
  if (parent != nullptr) parent->Wake();
  CFile* source = parent;
  if (source == nullptr) source = m_pMimeLetter;
  if (source == nullptr) return;
  if (source->m_hFile != CFile::hFileNull) {
    AppendRange(*source, m_AttOffsets.start, m_AttOffsets.length, out);
    return;
  }
  // A closed file (CloseAllAttachments) is read through a handle of our own.
  CFile reopened;
  if (reopened.Open(source->GetFilePath().GetString(), CFile::modeRead | CFile::shareDenyNone)) {
    AppendRange(reopened, m_AttOffsets.start, m_AttOffsets.length, out);
  }
}

void CAttachment::SetAttInserts(CMimeLetter2& message) {
  if (IsInsertContainer()) {
    // A mixed or related body shows its first part as the body (the rest are attachments and the related
    // part's resources); an alternative shows any one of its parts, so each takes the inserts.
    for (CAttachment* child = m_pChild; child != nullptr; child = child->m_pYSibling) {
      child->SetAttInserts(message);
      if (!IsSubType(alternative)) break;
    }
    return;
  }
  if (PassesInserts()) {
    for (CAttachment* child = m_pChild; child != nullptr; child = child->m_pYSibling) child->SetAttInserts(message);
    return;
  }
  if (!IsType(attflag::kBodyText) || !IsCType(text)) return;
  if (IsSubType(plain)) {
    m_AttBanner = message.GetBanner();
    m_AttFooter = message.GetFooter();
  } else if (IsSubType(html)) {
    m_AttBanner = message.GetHTMLBanner();
    m_AttFooter = message.GetHTMLFooter();
  }
}

bool CAttachment::IsInsertContainer() const {
  return IsCType(multipart) && (IsSubType(alternative) || IsSubType(related) || IsSubType(mixed));
}

bool CAttachment::PassesInserts() const {
  if (!IsCType(multipart)) return false;
  const CBufferEx<char> type = SimpleContentType();
  return type != "multipart/signed" && type != "multipart/encrypted";
}

bool CAttachment::IsSignedContent() const { return IsCType(multipart) && SimpleContentType() == "multipart/signed"; }

CBufferEx<char> CAttachment::SimpleContentType() const {
  CBufferEx<char> type;
  m_ContentType.GetSimpleContentType(type);  // lower-cased
  return type;
}

CAttachment* CAttachment::FindBodyText() {
  if (!IsInsertContainer()) {
    return IsType(attflag::kBodyText) && IsCType(text) && (IsSubType(plain) || IsSubType(html)) ? this : nullptr;
  }
  for (CAttachment* child = m_pChild; child != nullptr; child = child->m_pYSibling) {
    if (CAttachment* found = child->FindBodyText()) return found;
    if (!IsSubType(alternative)) break;
  }
  return nullptr;
}

bool CAttachment::IsSelfChangedInMemory() {
  if (m_bChildrenChanged) return true;
  // A placeholder boundary is no boundary to send: the part is rebuilt under a new one.
  if (IsCType(multipart) && !IsType(attflag::kFirstAlternative) && HasPlaceholderBoundary()) return true;
  // A part made after loading has no stored bytes; a raw rest of a body (3, 4) keeps its bytes in its file.
  if (m_AttOffsets.start < 0 && ReadParseResult() != 3 && ReadParseResult() != 4) return true;
  if (!m_AttBanner.IsEmpty() || !m_AttFooter.IsEmpty()) return true;
  return IsCType(multipart) && !IsType(attflag::kFirstAlternative) && !(m_ContentType.GetBoundary() == m_Boundary);
}

// A plug-in wrote the part file: its content is the part's body now.
bool CAttachment::IsFileRewritten() {
  return (m_pHandler && m_pHandler->GetModifiedOnDisk() != 0) || ArchiveBitSet(m_FullPath);
}

// A part left out of writing whose bytes lie among its parent's stored bytes: the parent cannot go out as it
// was read. (A part made after reading and hidden from the start, as a second copy of a text, has none there.)
bool CAttachment::IsHiddenFromStoredBytes() const {
  return IsType(attflag::kNotWrittenOut) && m_AttOffsets.start >= 0;
}

// The head of the message grafted below an attached message part; null for any other part.
CAttachment* CAttachment::AttachedMessageHead() {
  if (!m_bMessageType) return nullptr;
  for (CAttachment* child = m_pChild; child != nullptr; child = child->m_pYSibling) {
    if (child->IsType(attflag::kGraftedHead)) return child;
  }
  return nullptr;
}

// The first of the children written inside the part: a multipart's MIME children or an attached message's parts;
// an archive's members are never written.
CAttachment* CAttachment::FirstWrittenChild() {
  if (IsCType(multipart)) return m_pChild;
  return AttachedMessageHead();
}

bool CAttachment::IsChangedForWriting() {
  if (IsType(attflag::kNotWrittenOut)) return false;
  if (IsSelfChangedInMemory()) return true;
  for (CAttachment* child = FirstWrittenChild(); child != nullptr; child = child->m_pYSibling) {
    if (child->IsHiddenFromStoredBytes() || child->IsChangedForWriting()) return true;
  }
  // Last, as it asks the file system: a part with a banner below it is changed without it.
  return IsFileRewritten();
}

bool CAttachment::HasPlaceholderBoundary() {
  return m_ContentType.GetBoundary() == CBufferEx<char>("\r\n--") + kPlaceholder;
}

// A multipart part being rebuilt needs a real boundary: a placeholder or a missing one is replaced by a new one.
CBufferEx<char> CAttachment::SettleBoundary() {
  // The alternative body of an attached message keeps that message's boundary, not the outer one.
  const auto* parent = static_cast<CAttachment*>(FindImmediateParent());
  if (IsType(attflag::kFirstAlternative) && parent != nullptr && parent->m_bMessageType)
    return m_ContentType.GetBoundary();
  if (IsType(attflag::kFirstAlternative) && m_pMimeLetter != nullptr)
    return m_pMimeLetter->GetContentType()->GetBoundary();
  CBufferEx<char> boundary = m_ContentType.GetBoundary();
  const bool placeholder = HasPlaceholderBoundary();
  if (!boundary.IsEmpty() && !placeholder) {
    m_Boundary = boundary;
    return boundary;
  }
  boundary = BoundaryGenerator::CreateBoundary();
  const CBufferEx<char> value = boundary.Mid(4);
  CBufferEx<char> text(m_ContentType);
  if (placeholder) {
    text.Replace(CBufferEx<char>(kPlaceholder), value);
  } else {
    text.TrimRight();
    text.Append(";boundary=\"");
    text.Append(value);
    text.Append("\"");
  }
  SetContentType(text.GetData());
  m_Boundary = boundary;
  return boundary;
}

void CAttachment::RenewClashingBoundaries(std::vector<CBufferEx<char>>& enclosing) {
  CAttachment* const first = FirstWrittenChild();
  if (first == nullptr) return;  // no delimiter lines of its own to write
  CBufferEx<char> own = IsCType(multipart) ? m_ContentType.GetBoundary() : CBufferEx<char>();
  // A header written as it was read cannot take a new boundary, but the body of an attached message takes it in
  // that message's header, which is written anew with the rebuilt message.
  CKYRHeaderParser* const attachedHeader = IsType(attflag::kHeaderAsRead | attflag::kFirstAlternative) ? BorrowedHeader()
                                                                                                     : nullptr;
  const bool renewable = !IsType(attflag::kHeaderAsRead | attflag::kFirstAlternative) ||
                         (attachedHeader != nullptr && m_pParent != nullptr);
  if (!own.IsEmpty() && Holds(enclosing, own) && renewable) {
    // Two made in the same second differ only in a random number.
    for (int tries = 0; tries < 16 && Holds(enclosing, own); ++tries) own = BoundaryGenerator::CreateBoundary();
    SetContentType(m_ContentType.WithBoundaryValue(own.View().substr(4)).GetData());
    if (attachedHeader != nullptr) SetLastValue(*attachedHeader, "Content-Type", m_ContentType);
    // Its stored bytes hold the old delimiter lines, in every later writing too.
    m_bChildrenChanged = true;
  }
  enclosing.push_back(own);
  for (CAttachment* child = first; child != nullptr; child = child->m_pYSibling) {
    child->RenewClashingBoundaries(enclosing);
  }
  enclosing.pop_back();
}

void CAttachment::WritePart(CBufferEx<char>& out) {
  if (IsType(attflag::kNotWrittenOut)) return;
  const bool changed = IsChangedForWriting();
  // A multipart whose children were all taken out is rebuilt empty, never sent as it stood.
  const bool rebuild = changed && IsCType(multipart) && (m_pChild != nullptr || m_bChildrenChanged);
  CAttachment* const messageHead = changed ? PrepareMessageRebuild() : nullptr;
  const bool rebuildMessage = messageHead != nullptr;
  const CBufferEx<char> boundary = rebuild ? SettleBoundary() : CBufferEx<char>();
  const int parseResult = ReadParseResult();
  // The raw rest of a body (3: no delimiter, 4: an epilogue): its file holds the bytes as they stood, after a
  // header only when it was given one (an epilogue has none, and gets no blank line in front of it).
  const bool raw = parseResult == 3 || parseResult == 4;
  const bool stored = !rebuild && !changed && m_AttOffsets.start >= 0 && !raw;
  if (changed && !rebuild && !rebuildMessage && !raw) PrepareChangedLeaf();
  if (!IsType(attflag::kHeaderAsRead) && !IsType(attflag::kFirstAlternative)) {
    // A header read without its blank line (a line that was no field ended it) needs one before a new body.
    if (!stored && !raw) m_HeaderParser->AddTerminator();
    m_HeaderParser->Write(out, false, true);
    // A header read right before a delimiter line shares its last line break with that line, which the stored
    // body (or the first delimiter of a rebuilt one) brings along.
    if (m_bShared && (stored || (rebuild && (m_pChild == nullptr || m_pChild->m_Comment.IsEmpty())))) {
      DropLineBreak(out);
    }
  }
  if (rebuild) {
    WriteChildren(out, boundary);
    return;
  }
  if (rebuildMessage) {
    WriteAttachedMessage(out, *messageHead);
    return;
  }
  if (raw) {
    AppendFileBytes(out);
  } else if (stored) {
    DumpOriginalAtt(out);
  } else {
    WriteChangedBody(out);
  }
}

void CAttachment::WriteChildren(CBufferEx<char>& out, const CBufferEx<char>& boundary) {
  // The text in front of the first delimiter line was kept with the first child.
  if (m_pChild != nullptr) out.Append(m_pChild->m_Comment);
  bool closed = false;
  for (CAttachment* child = m_pChild; child != nullptr; child = child->m_pYSibling) {
    if (child->IsType(attflag::kNotWrittenOut)) continue;
    const int parseResult = child->ReadParseResult();
    if (parseResult == 4) {
      // The epilogue follows the closing delimiter line.
      out.Append(boundary);
      out.Append("--\r\n");
      closed = true;
    } else if (parseResult == 3) {
      closed = true;  // the rest had no delimiter: it goes out as it stood
    } else {
      out.Append(boundary);
      out.Append("\r\n");
    }
    child->WritePart(out);
  }
  if (!closed) {
    out.Append(boundary);
    out.Append("--\r\n");
  }
}

CAttachment* CAttachment::PrepareMessageRebuild() {
  CAttachment* head = AttachedMessageHead();
  if (head == nullptr || !IsChangedForWriting() || IsFileRewritten()) return nullptr;
  LabelRebuiltMessage(*this);
  return head;
}

// The attached message's own header and preamble, then its body part (no header of its own), which writes itself
// as any part: from its stored bytes, rebuilt under the message's boundary or encoded anew.
void CAttachment::WriteAttachedMessage(CBufferEx<char>& out, CAttachment& head) {
  CKYRHeaderParser* header = m_pParserResults ? m_pParserResults->GetParser() : nullptr;
  if (header != nullptr) header->Write(out, false, true);
  out.Append(m_MessagePreamble);
  for (CAttachment* part = head.m_pYSibling; part != nullptr; part = part->m_pYSibling) part->WritePart(out);
}

void CAttachment::AppendFileBytes(CBufferEx<char>& out) { out.Append(ReadWholeFile(m_FullPath)); }

// A new or changed leaf: its content encoded anew by its agent, with the banner and footer of a body text part.
void CAttachment::WriteChangedBody(CBufferEx<char>& out) {
  // A uuencoded block inside a text body; one that became a part of its own has its begin line from its codec.
  if (IsType(attflag::kUuencoded) && IsType(attflag::kHeaderAsRead)) {
    out.Append(m_Comment);
    out.Append("\r\nbegin 666 ");
    out.Append(W2AEX(m_ActualName.GetString()));
    out.Append("\r\n");
  }
  if (!m_pHandler) {
    AppendFileBytes(out);
    return;
  }
  const bool inserts = IsType(attflag::kBodyText) || ArchiveBitSet(m_FullPath);
  m_pHandler->EncodeBody(0, out, inserts ? m_AttBanner : CBufferEx<wchar_t>(),
                         inserts ? m_AttFooter : CBufferEx<wchar_t>());
}

// Before the header goes out: a file a plug-in rewrote is the body now, and a text body that takes a banner or
// footer its charset cannot hold is switched to UTF-8 (its Content-Type and encoding follow).
void CAttachment::PrepareChangedLeaf() {
  if (!m_pHandler) return;
  if (ArchiveBitSet(m_FullPath)) m_pHandler->SetModifiedOnDisk(1);
  if (m_AttBanner.IsEmpty() && m_AttFooter.IsEmpty()) return;
  m_pHandler->PrepareInsertCharset(m_AttBanner.GetData(), m_AttFooter.GetData(), nullptr);
}
