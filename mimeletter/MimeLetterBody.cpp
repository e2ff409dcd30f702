// Banners, footers and body parts of a message: the four insert setters, the body added to a message that has
// no body text part, and the body parts made from files; see CMimeLetter2.h. The texts are placed into the body
// text parts when the message is written (MessageWriter.cpp, AttachmentWrite.cpp).
#include <memory>

#include "family/bytebuf/TextConvert.h"
#include "mimeletter/CAttachment.h"
#include "mimeletter/CMIMEContentAgent.h"
#include "mimeletter/CMimeLetter2.h"
#include "mimeletter/ExtractionDirectoryPath.h"
#include "platform/afx/CFile.h"
#include "platform/win/WinFile.h"

namespace {
const char kHtmlSkeleton[] = "<HTML><HEAD>\r\n</HEAD>\r\n<BODY> </BODY></HTML>";
const wchar_t kHtmlBanner[] = L"<table bgcolor=white style=\"color:black\"><tr><td>%s</td></tr></table>";
const wchar_t kHtmlFooter[] = L"<br><br><table bgcolor=white style=\"color:black\"><tr><td>%s</td></tr></table>";

CBufferEx<wchar_t> FromTemplate(const wchar_t* pattern, const CBufferEx<wchar_t>& text) {
  CBufferEx<wchar_t> out(pattern);
  out.Replace(CBufferEx<wchar_t>(L"%s"), text);
  return out;
}

CStringW InFolder(const CStringW& folder, const wchar_t* name) {
  CStringW path = folder;
  if (!path.IsEmpty() && path[path.GetLength() - 1] != L'/') path += L'/';
  return path + name;
}

bool WriteNewFile(const CStringW& path, const char* bytes, int length) {
  CFile file;
  if (!file.Open(path.GetString(), CFile::modeCreate | CFile::modeWrite)) return false;
  if (length > 0) file.Write(bytes, static_cast<UINT>(length));
  return true;
}

void StartEmptyText(CAttachment& part) {
  CBufferEx<char> in;
  CBufferEx<char> out;
  LONG state = 0;
  part.GetHandler()->DecodeBody(in, out, state, 0);
}

}  // namespace

// A message without a body text part gets one; a message without any part (nothing but the head) cannot.
bool CMimeLetter2::CanTakeBody() {
  return !HasBody() && m_pHead != nullptr && m_pHead->GetYSiblingPtr() != nullptr;
}

void CMimeLetter2::SetBanner(CBufferEx<wchar_t> text) {
  if (CanTakeBody()) AddBody(nullptr);
  m_Banner = text;
}

void CMimeLetter2::SetFooter(CBufferEx<wchar_t> text) {
  if (CanTakeBody()) AddBody(nullptr);
  if (text.GetLength() < 2 || text.Right(2) != CBufferEx<wchar_t>(L"\r\n")) text.Append(L"\r\n");
  m_Footer = text;
}

void CMimeLetter2::SetHTMLBanner(CBufferEx<wchar_t> text) {
  if (CanTakeBody()) AddBody(nullptr);
  m_HTMLBanner = FromTemplate(kHtmlBanner, text);
}

void CMimeLetter2::SetHTMLFooter(CBufferEx<wchar_t> text) {
  if (CanTakeBody()) AddBody(nullptr);
  m_HTMLFooter = FromTemplate(kHtmlFooter, text);
}

void CMimeLetter2::AddBody(CAttachment* body) {
  auto* head = static_cast<CAttachment*>(GetAttachmentHead());
  if (head == nullptr) return;
  MakeBodyMixed(*head);
  if (body == nullptr) {
    body = CreateBodyAttachment(head->GetPath());
  } else {
    body->AddType(attflag::kBodyText);
  }
  body->SetMimeLetterPtr(this);
  head->InsertAttachment(body);
}

bool CMimeLetter2::HasBodyAsRead(CAttachment& head) {
  for (CAttachment* part = head.GetYSiblingPtr(); part != nullptr; part = part->GetYSiblingPtr()) {
    if (part->IsType(attflag::kHeaderAsRead | attflag::kFirstAlternative)) return true;
  }
  return false;
}

void CMimeLetter2::MakeBodyMixed(CAttachment& head) {
  // Every piece of the old body becomes a part of the new multipart body; the old multipart body is nested
  // whole under its own boundary, with its own header (a signature over it stays valid).
  const bool hadType = !GetContentType()->IsEmpty();
  bool first = true;
  for (CAttachment* part = head.GetYSiblingPtr(); part != nullptr; part = part->GetYSiblingPtr()) {
    if (!part->IsType(attflag::kHeaderAsRead | attflag::kFirstAlternative)) continue;
    part->MakeOwnPart(nullptr, this, first);
    // A body without a Content-Type was text/plain in US-ASCII; as a part it says so.
    if (first && !hadType && !part->IsType(attflag::kUuencoded)) {
      part->SetContentType("text/plain; charset=us-ascii");
    }
    first = false;
  }
  if (CHeader::m_pParser == nullptr) return;
  // A multipart body is MIME: readers look for its parts only behind a MIME-Version.
  if (GetMimeVersion().IsEmpty()) {
    for (void* value : CHeader::m_pParser->GetVariable("MIME-Version", 3, 1, CKYRHeaderParser::kNoOrder)) {
      *static_cast<CBufferEx<char>*>(value) = "1.0";
    }
  }
  // The old body's encoding and disposition went with it; a multipart body has neither.
  CHeader::m_pParser->DeleteField("Content-Transfer-Encoding");
  CHeader::m_pParser->DeleteField("Content-Disposition");
  SetContentType("multipart/mixed;boundary=\"NO-BOUNDARY-YET\"");
  CHeader::m_pParser->AddTerminator();
  CHeader::m_pParser->SetNoWriteTerminator(false);
  m_bHeaderSharesLineBreak = false;
}

CAttachment* CMimeLetter2::CreateBodyAttachment(const CStringW& folder) {
  // Free names: a single-part message keeps its part in this folder under the name the mail declared, which
  // may be one of these.
  const CStringW third = m_WorkDir.IsEmpty() ? folder : m_WorkDir;
  const CStringW parentPath = CreatePathString(folder, L"", third, L"part1_Parent", L"txt", 0);
  const CStringW plainPath = CreatePathString(folder, L"", third, L"part1_PLAIN", L"txt", 0);
  const CStringW htmlPath = CreatePathString(folder, L"", third, L"part2_HTML", L"txt", 0);
  WriteNewFile(parentPath, nullptr, 0);
  WriteNewFile(plainPath, nullptr, 0);
  WriteNewFile(htmlPath, kHtmlSkeleton, static_cast<int>(sizeof kHtmlSkeleton - 1));
  // The container itself gets no transfer encoding: a multipart may only be 7bit, 8bit or binary.
  auto* parent = new CAttachment(parentPath, "", "multipart/alternative;boundary=\"TO-BE-REPLACED\"", 0, nullptr,
                                 attflag::kBodyText, 1);
  auto* plain = new CAttachment(plainPath, "quoted-printable", "text/plain;", 1, nullptr, attflag::kBodyText, 1);
  auto* html = new CAttachment(htmlPath, "quoted-printable", "text/html;", 2, nullptr, attflag::kBodyText, 1);
  StartEmptyText(*plain);
  html->GetHandler()->SetModifiedOnDisk(1);  // its body is the skeleton file
  StartEmptyText(*html);
  html->SetSiblingPtrs(plain);
  plain->SetFamilyPtrs(parent);
  return parent;
}

void CMimeLetter2::InsertBody(IAttachment* source) {
  if (source == nullptr) return;
  auto* head = static_cast<CAttachment*>(GetAttachmentHead());
  if (head == nullptr) return;
  // Only the last component of a name from mail: the copy stays in the part folder.
  const CStringW name = ExtractionDirectoryPath::LastComponent(source->GetDeclaredName());
  if (name.IsEmpty() || name == L"." || name == L"..") return;
  const CStringW copy = InFolder(head->GetPath(), (name + L"_QEL_COPY").GetString());
  if (!CopyFileW(source->GetFullPath().GetString(), copy.GetString(), TRUE)) return;
  CBufferEx<char> bytes;
  {
    CFile file;
    if (!file.Open(copy.GetString(), CFile::modeRead | CFile::shareDenyNone)) return;
    const auto length = static_cast<int>(file.GetLength());
    if (length <= 0) return;
    bytes.SetLength(static_cast<int>(file.Read(bytes.GetBufferSetLength(length), static_cast<UINT>(length))));
  }
  auto* part = new CAttachment(copy, "quoted-printable", "text/plain;", 1, nullptr, attflag::kBodyText, 1);
  CBufferEx<char> out;
  LONG state = 0;
  part->GetHandler()->DecodeBody(bytes, out, state, 0);
  part->SetMimeLetterPtr(this);
  part->InsertSiblingPtr(head);
}
