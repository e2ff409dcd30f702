// Parts over files that exist already (a body made by the model, a message a plug-in wrote): named after the
// file, typed by the Content-Type given, and examined or decoded as a received part is; see CAttachment.h.
#include <algorithm>
#include <cwchar>
#include <string>
#include <string_view>

#include "family/bytebuf/TextConvert.h"
#include "family/qelplatform/Tracer.h"
#include "mimeletter/CAppOctetStream.h"
#include "mimeletter/CAttachment.h"
#include "mimeletter/CMimeLetter2.h"
#include "mimeletter/CPropertyDataStore.h"
#include "mimeletter/CTextHTML.h"
#include "mimeletter/CTextPlain.h"

namespace {
constexpr int kBlock = 102400;

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EndsWithNoCase(const CStringW& text, const wchar_t* suffix) {
  const int length = static_cast<int>(std::wcslen(suffix));
  return text.GetLength() >= length && text.Right(length).CompareNoCase(suffix) == 0;
}

// Whether a line of `text` (lower case) starts with `field` (lower case, with its colon).
bool HasLineStarting(std::string_view text, std::string_view field) {
  if (text.substr(0, field.size()) == field) return true;
  for (size_t at = text.find(field); at != std::string_view::npos; at = text.find(field, at + 1)) {
    if (at > 0 && (text[at - 1] == '\n' || text[at - 1] == '\r')) return true;
  }
  return false;
}
}  // namespace

void CAttachment::TakeExistingFile(const CStringW& path) {
  m_FullPath = path;
  m_bCallersFile = true;
  const int slash = path.ReverseFind(L'/');
  if (slash < 0) {
    Tracer::Assert("nSlash != -1", "Attachment", __LINE__);
    m_Path = path + L"/";
  } else {
    m_Path = path.Left(slash);
    m_DeclaredName = path.Mid(slash + 1);
  }
  m_ActualName = m_DeclaredName;
  const int dot = m_DeclaredName.ReverseFind(L'.');
  if (dot >= 0) m_DeclaredExt = m_DeclaredName.Mid(dot + 1);
  m_DeclaredExt.MakeLower();
}

void CAttachment::SetExistingFileType(const char* contentType, bool nameParameter) {
  CBufferEx<char> type(contentType != nullptr ? contentType : "");
  // The file's name goes into the Content-Type, so a reader of the message sees what the part is called.
  if (nameParameter && !type.IsEmpty() && !m_ActualName.IsEmpty()) {
    type.TrimRight();
    if (type[type.GetLength() - 1] != ';') type.Append(";");
    type.Append("name=\"");
    type.Append(W2AEX(m_ActualName.GetString()));
    type.Append("\"");
  }
  if (!type.IsEmpty()) SetContentType(type.GetData());
  if (m_ContentType.IsEmpty()) {
    m_HeaderType |= 0x80;
    Tracer::TraceError(L"No Content-Type specified for attachment: %s", m_FullPath.GetString());
    return;
  }
  ParseTypeInfo(m_ContentType);
  if (IsCType(multipart)) m_Boundary = m_ContentType.GetBoundary();
}

CAttachment::CAttachment(const CStringW& path, int typeFlags, const char* encoding, const char* contentType,
                         CMimeLetter2* message)
    : CAttHeader(message) {
  InitMembers(message);
  TakeExistingFile(path);
  SetExistingFileType(contentType, true);
  if (encoding != nullptr && *encoding != '\0') SetContentEncod(encoding);
  m_HeaderParser->AddTerminator();
  m_TypeFlags = static_cast<DWORD>(typeFlags);
  m_pHandler = std::make_unique<CAppOctetStream>(this);
  OpenPartFile();
  if (IsValid()) {
    DecodeFile(*this);
    SetFileArchiveAttribute();  // as read: only a later write marks the file changed
  }
}

CAttachment::CAttachment(const CStringW& path, const char* encoding, const char* contentType, int handlerKind,
                         CMimeLetter2* message, DWORD extraTypeFlags, int noNameParameter)
    : CAttHeader(message) {
  InitMembers(message);
  TakeExistingFile(path);
  SetExistingFileType(contentType, noNameParameter == 0);
  const std::string_view transfer(encoding != nullptr ? encoding : "");
  // A uuencoded file is marked as one; it has no Content-Transfer-Encoding of its own.
  if (transfer == "uuencoded")
    m_TypeFlags |= attflag::kUuencoded | attflag::kHeaderAsRead;
  else if (!transfer.empty()) SetContentEncod(encoding);
  m_TypeFlags |= extraTypeFlags;
  if (handlerKind == 0) {
    m_pHandler = std::make_unique<CAppOctetStream>(this);
  } else if (handlerKind == 1) {
    const CBufferEx<char> field = GetContentDisp();
    const std::string_view disposition = field.View();
    if (disposition.find("attachment") != std::string_view::npos ||
        disposition.find("Attachment") != std::string_view::npos) {
      m_pHandler = std::make_unique<CAppOctetStream>(this);
    } else {
      m_pHandler = std::make_unique<CTextPlain>(this, 72);
    }
  } else {
    m_pHandler = std::make_unique<CTextHTML>(this);
  }
  OpenPartFile();
  if (IsValid()) {
    ExamineFile();
    SetFileArchiveAttribute();  // as read: only a later write marks the file changed
  }
  m_HeaderParser->AddTerminator();
}

void CAttachment::ExamineFile() {
  int depth = m_LevelDepth;
  int usedGeneralEngine = 0;
  CheckAndDecompress(depth, usedGeneralEngine);
  // Decomposition may have closed the file.
  if (m_hFile == CFile::hFileNull) OpenPartFile();
  if (usedGeneralEngine != 0 || IsType(attflag::kNotDemimed) || m_hFile == CFile::hFileNull) return;
  if (!EndsWithNoCase(m_FullPath, L".msg") && !EndsWithNoCase(m_FullPath, L".eml")) return;
  CBufferEx<char> head;
  ReadAt(0, head, kBlock);
  std::string text(head.View());
  std::transform(text.begin(), text.end(), text.begin(), AsciiLower);
  // A file that is a mail message (a From and a To line) is opened as a nested message, as a received
  // message/rfc822 part is.
  if (HasLineStarting(text, "from:") && HasLineStarting(text, "to:")) {
    m_bMessageType = TRUE;
    DemimeMsgAttachment(1, depth);
  }
}

int CAttachment::DecodeFile(CFileMsg& file) {
  if (!m_pHandler || file.m_hFile == CFile::hFileNull) return 0;
  const LONGLONG start = static_cast<LONGLONG>(file.GetPosition());
  CBufferEx<char> decoded;
  CBufferEx<char> block;
  LONG state = 0;
  bool any = false;
  for (;;) {
    const UINT got = file.Read(block.GetBufferSetLength(kBlock), kBlock);
    block.SetLength(static_cast<int>(got));
    any = any || got > 0;
    const bool more = got == static_cast<UINT>(kBlock);
    // What the agent cannot decode stays in the file as it was.
    if (m_pHandler->DecodeBody(block, decoded, state, more ? 1 : 0) == 0) return 0;
    if (!more) break;
  }
  if (!any) {
    // Nothing to decode: an empty part, whose file is left alone when the part goes.
    m_bEmpty = TRUE;
    return 0;
  }
  // Bytes the agent passes through are in place already; anything else is written back decoded.
  if (m_pHandler->PassesBytesThrough()) return 1;
  if (file.IsMirrored()) file.DropMirror();
  file.Seek(start, CFile::begin);
  file.Write(decoded.GetData(), static_cast<UINT>(decoded.GetLength()));
  file.SetLength(start + decoded.GetLength());
  file.SeekToBegin();
  return 1;
}
