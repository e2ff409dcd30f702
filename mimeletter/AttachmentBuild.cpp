// Building parts: the message's top-level parts, the children of a multipart part, parts over found files, the
// header pseudo-part, and the names and files every part gets; see CAttachment.h.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "family/bytebuf/TextConvert.h"
#include "family/headerdocreader/CHeaderStringParser.h"
#include "family/qelplatform/CharacterEncoding.h"
#include "family/qelplatform/Tracer.h"
#include "mimeletter/CAppOctetStream.h"
#include "family/propstore/IDataStore.h"
#include "mimeletter/CAttachment.h"
#include "mimeletter/CMimeLetter2.h"
#include "mimeletter/CPropertyDataStore.h"
#include "mimeletter/CTextHTML.h"
#include "mimeletter/CTextPlain.h"
#include "mimeletter/DigitalSignatureFunctions.h"
#include "mimeletter/ExtractionDirectoryPath.h"
#include "mimeletter/ILog.h"
#include "mimeletter/ParameterName.h"
#include "mimeletter/TrimText.h"
#include "platform/afx/CFileFind.h"
#include "platform/win/NameChars.h"
#include "platform/win/WinFile.h"

#include "generated/MimeLetter_messages.h"

using namespace mimeletter;

namespace {
constexpr int kBlock = 102400;
constexpr uint32_t kNoOrder = CKYRHeaderParser::kNoOrder;

// Where "name=" first stands in `text` without regard to (ASCII) case, or -1.
int FindNameEquals(std::string_view text) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (size_t at = text.find('='); at != std::string_view::npos; at = text.find('=', at + 1)) {
    if (at >= 4 && lower(text[at - 4]) == 'n' && lower(text[at - 3]) == 'a' && lower(text[at - 2]) == 'm' &&
        lower(text[at - 1]) == 'e') {
      return static_cast<int>(at - 4);
    }
  }
  return -1;
}

// The value of the first "name=" parameter (so "filename=" too), raw; empty when there is none.
CBufferEx<char> NameParameter(std::string_view field) {
  const int at = FindNameEquals(field);
  if (at < 0) return CBufferEx<char>();
  size_t start = static_cast<size_t>(at) + 5;
  while (start < field.size() && (field[start] == ' ' || field[start] == '\t')) ++start;
  if (start < field.size() && field[start] == '"') {
    const size_t close = field.find('"', start + 1);
    return CBufferEx<char>(field.substr(start + 1, (close == std::string_view::npos ? field.size() : close) - start - 1));
  }
  const size_t semicolon = field.find(';', start);
  CBufferEx<char> value(field.substr(start, (semicolon == std::string_view::npos ? field.size() : semicolon) - start));
  value.Trim();
  return value;
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether `text` holds `word` (lower case), ASCII case ignored.
bool ContainsNoCase(std::string_view text, std::string_view word) {
  return std::search(text.begin(), text.end(), word.begin(), word.end(),
                     [](char c, char wanted) { return AsciiLower(c) == wanted; }) != text.end();
}

// Whether a part with this Content-Disposition value stays in line: none, "inline", or one that does not say
// "attachment" (ASCII case and surrounding white space ignored).
bool StaysInline(std::string_view disposition) {
  disposition = mimeletter::Trim(disposition);
  constexpr std::string_view kInline = "inline";
  return disposition.empty() || ContainsNoCase(disposition.substr(0, kInline.size()), kInline) ||
         !ContainsNoCase(disposition, "attachment");
}

void AppendDecimal(std::wstring& text, int value) {
  wchar_t digits[12];
  int count = 0;
  unsigned magnitude = value < 0 ? 0U - static_cast<unsigned>(value) : static_cast<unsigned>(value);
  do {
    digits[count++] = static_cast<wchar_t>(L'0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) text += L'-';
  while (count > 0) text += digits[--count];
}

// Whether a name is made of characters a part file's name may hold: letters of any script (a name the part
// folder holds in full, whatever the system's code page), digits and the punctuation the model allows.
bool IsLegalFileName(const CStringW& name) {
  CStringW probe(name);
  for (int i = 0; i < probe.GetLength(); ++i) {
    if (static_cast<uint32_t>(probe[i]) >= 0x80 && namechars::IsLetter(probe[i])) probe.SetAt(i, L'a');
  }
  return CMimeLetter2::isLegalChar(probe) != FALSE;
}

// A name from mail as a single safe component: "..\" removed, only the last component after '/' or '\'.
CStringW SafeComponent(CStringW name) {
  name.Replace(L"..\\", L"");
  name = ExtractionDirectoryPath::LastComponent(name);
  name.Trim();
  if (name == L"." || name == L"..") name.Empty();
  return name;
}
}  // namespace

CAttachment::CAttachment(int& partCounter, CMimeLetter2& message, CStringW folder, int& maxDepth,
                         CAttType messageType, int firstPart)
    : CAttHeader(&message) {
  InitMembers(&message, std::move(folder));
  CBufferEx<char> messageBoundary = message.GetContentType()->GetBoundary();
  if (!messageBoundary.IsEmpty() && firstPart != 0) {
    // The message's own multipart body: its header is the message header.
    CopyMessageContentFields(message);
    if (m_ContentType.IsEmpty()) {
      m_HeaderType |= 0x80;
    } else {
      ParseTypeInfo(m_ContentType);
    }
    if (IsCType(multipart)) m_Boundary = m_ContentType.GetBoundary();
    m_TypeFlags |= attflag::kHeaderAsRead;
  } else {
    // What follows an earlier top-level part: the next part header of the message's body (none to look for in a
    // message without a boundary).
    const auto before = static_cast<int32_t>(message.GetPosition());
    switch (ParseHeaderInfo(message, messageBoundary)) {
      case 3:
        m_AttOffsets.start = before;
        BecomeCorruptRest(messageBoundary, message, 1);
        GetDataStore()->SetData(L"ParseResult", 3);
        return;
      case 4:
        CopyRestInto(message, partCounter + 1);
        partCounter += 2;
        GetDataStore()->SetData(L"ParseResult", 4);
        return;
      case 2:
        // The closing delimiter with nothing after it: the part list ends.
        return;
      case 1:
        // Whether the part is empty is decided when its body is read.
        m_bEmpty = FALSE;
        GetDataStore()->SetData(L"ParseResult", 1);
        break;
      default:
        break;
    }
    if (messageBoundary.IsEmpty()) {
      // A body without MIME structure has no header of its own: it is the message's.
      TakeMessageContentFields(message, messageType);
      m_TypeFlags |= attflag::kHeaderAsRead;
    }
  }
  SetInternalValues(partCounter, 0);
  // Uuencoded blocks are looked for in the text of a body without MIME structure: from its start on, and in the
  // pieces that follow a block.
  const int nonMime = m_Boundary.IsEmpty() && messageBoundary.IsEmpty() && IsCType(text) ? 1 : 0;
  // A top-level part runs to the end of the message: its own children are split off its file afterwards.
  if (!DecodeBody(CBufferEx<char>(), message, nonMime, CStringW())) return;
  if (IsType(attflag::kUuencoded)) --partCounter;
  if (PostProcessMsg(partCounter, maxDepth) == 0) ReInitDecomposer();
}

void CAttachment::TakeMessageContentFields(CMimeLetter2& message, const CAttType& messageType) {
  std::string_view own;
  CContField* type = message.GetContentType();
  // A multipart type without a boundary stays what the message says it is, as mail programs read it: the body is
  // kept whole under it.
  if (m_ContentType.IsEmpty() && !type->IsEmpty()) {
    SetContentType(type->GetData());
    static_cast<CAttType&>(*this) = messageType;
  }
  if (!m_HeaderParser->FindText("Content-Transfer-Encoding", true, own)) {
    CopyMessageField(message, "Content-Transfer-Encoding");
  }
  if (!m_HeaderParser->FindText("Content-Disposition", true, own)) CopyMessageField(message, "Content-Disposition");
  m_HeaderParser->AddTerminator();
  if (m_ContentType.IsEmpty()) m_HeaderType |= 0x80;
}

CAttachment::CAttachment(CMimeLetter2& message, LONG bodyOffset, const char* contentType) : CAttHeader(&message) {
  InitMembers(&message);
  int counter = 1;
  // No header of its own: the Content-Type given. A multipart body is not transfer-encoded (its parts are), so
  // the message's encoding is taken only from a header that ran on without its blank line.
  if (contentType != nullptr && *contentType != '\0') SetContentType(contentType);
  CKYRHeaderParser* header = message.CHeader::GetHeaderParser();
  if (header != nullptr && !header->HasTerminator()) CopyMessageField(message, "Content-Transfer-Encoding");
  m_HeaderParser->AddTerminator();
  ParseTypeInfo(m_ContentType);
  m_Boundary = m_ContentType.GetBoundary();
  SetInternalValues(counter, 0);
  message.Seek(bodyOffset, CFile::begin);
  // The body up to its closing delimiter: the choices become its children; an epilogue is a part of its own.
  CBufferEx<char> closing(m_Boundary);
  if (!closing.IsEmpty()) closing.Append("--");
  if (!DecodeBody(closing, message, 0, CStringW())) return;
  StoreClosingLine(message, closing);
  m_TypeFlags |= attflag::kFirstAlternative;
  int depth = m_LevelDepth;
  if (PostProcessMsg(counter, depth) == 0) ReInitDecomposer();
}

void CAttachment::StoreClosingLine(CFileMsg& source, const CBufferEx<char>& closing) {
  if (closing.IsEmpty() || m_AttOffsets.start < 0 || m_AttOffsets.length < 0) return;
  CBufferEx<char> line;
  source.ReadAt(static_cast<LONGLONG>(m_AttOffsets.start) + m_AttOffsets.length, line, closing.GetLength() + 256);
  const std::string_view text = line.View();
  const std::string_view bare = mimeletter::TrimLeft(closing.View());
  // The delimiter as found: its line break (or a lone CR or LF in front of it), the boundary and the dashes.
  const size_t at = text.find(bare);
  if (at == std::string_view::npos || at > 2 || text.substr(0, at).find_first_not_of("\r\n") != std::string_view::npos) {
    return;
  }
  size_t end = at + bare.size();
  while (end < text.size() && (text[end] == ' ' || text[end] == '\t')) ++end;
  if (end < text.size() && text[end] == '\r') ++end;
  if (end < text.size() && text[end] == '\n') ++end;
  m_AttOffsets.length += static_cast<int32_t>(end);
}

CAttachment::CAttachment(int partCounter, int suffixLetter, CAttachment& parent, CStringW folder)
    : CAttHeader(parent.m_pMimeLetter) {
  InitMembers(parent.m_pMimeLetter, std::move(folder));
  m_LevelDepth = parent.m_LevelDepth + 1;
  m_bInNestedMessage = parent.m_bInNestedMessage;
  int number = partCounter;
  if (!parent.m_Boundary.IsEmpty()) {
    int result = ParseHeaderInfo(parent, parent.m_Boundary);
    // A delimiter line right behind another one (no header, no body) makes no part.
    while (result == 0 && m_bShared && m_HeaderParser->GetBeginIterator() == m_HeaderParser->GetEndIterator()) {
      m_HeaderParser = std::make_unique<CKYRHeaderParser>(0);
      m_pParserResults.reset();
      m_bShared = FALSE;
      m_HeaderType = 0;
      result = ParseHeaderInfo(parent, parent.m_Boundary);
    }
    if (result == 4) {
      CopyRestInto(parent, number);
      GetDataStore()->SetData(L"ParseResult", 4);
      return;
    }
    // No delimiter (a damaged multipart keeps its text whole), the end of the parent's body, or a header cut off by
    // it: no part.
    if (result != 0 || m_bEmpty) return;
    // In a digest a part without Content-Type is a message.
    if ((m_HeaderType & 0x80) != 0 && parent.IsSubType(digest)) {
      m_ContentType = CContField("message/rfc822");
      ParseTypeInfo(m_ContentType);
    }
  }
  SetInternalValues(number, parent.IsSubType(alternative) ? suffixLetter : 0);
  if (!DecodeBody(parent.m_Boundary, parent, 0, CStringW())) return;
  int depth = m_LevelDepth;
  if (PostProcessMsg(number, depth) == 0) ReInitDecomposer();
}

CAttachment::CAttachment(const CFileFind& entry, int& depth, CMimeLetter2* message, int /*header*/)
    : CAttHeader(message) {
  InitMembers(message);
  m_LevelDepth = depth;
  m_pHandler = std::make_unique<CAppOctetStream>(this);
  m_FullPath = entry.GetFilePath();
  const int slash = m_FullPath.ReverseFind(L'/');
  m_Path = slash >= 0 ? m_FullPath.Left(slash) : CStringW();
  m_DeclaredName = entry.GetFileName();
  m_ActualName = m_DeclaredName;
  const int dot = m_DeclaredName.ReverseFind(L'.');
  if (dot >= 0) m_DeclaredExt = m_DeclaredName.Mid(dot + 1);
  m_DeclaredExt.MakeLower();
  OpenPartFile();
  if (message != nullptr && PostProcessMsg(0, depth) == 0) ReInitDecomposer();
}

void CAttachment::OpenPartFile() {
  m_bNoneStored = false;
  if (m_hFile != CFile::hFileNull) Abort();
  if (Open(m_FullPath.GetString(), CFile::modeReadWrite | CFile::shareDenyNone)) return;
  if (Open(m_FullPath.GetString(), CFile::modeRead | CFile::shareDenyNone)) return;
  FailOnResourceError(errno, m_FullPath);
  Tracer::Assert("0", "Attachment", __LINE__);
}

void CAttachment::ClosePartFile() {
  if (m_hFile == CFile::hFileNull || this == (m_pMimeLetter != nullptr ? m_pMimeLetter->m_pHead : nullptr)) return;
  Close();
  m_bIdle = true;
}

void CAttachment::Wake() const {
  if (!m_bIdle) return;
  auto& self = const_cast<CAttachment&>(*this);
  self.m_bIdle = false;
  if (m_hFile != CFile::hFileNull) return;
  if (self.CFileMsg::Open(m_FullPath.GetString(), CFile::modeReadWrite | CFile::shareDenyNone)) return;
  if (self.CFileMsg::Open(m_FullPath.GetString(), CFile::modeRead | CFile::shareDenyNone)) return;
  // Gone or unreadable: the operation that asked reports it as on any closed file.
}

BOOL CAttachment::Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError) {
  m_bIdle = false;
  return CFileMsg::Open(lpszFileName, nOpenFlags, pError);
}

UINT CAttachment::Read(void* lpBuf, UINT nCount) {
  Wake();
  return CFileMsg::Read(lpBuf, nCount);
}

void CAttachment::Write(const void* lpBuf, UINT nCount) {
  Wake();
  CFileMsg::Write(lpBuf, nCount);
}

ULONGLONG CAttachment::Seek(LONGLONG lOff, UINT nFrom) {
  Wake();
  return CFileMsg::Seek(lOff, nFrom);
}

ULONGLONG CAttachment::GetPosition() const {
  Wake();
  return CFileMsg::GetPosition();
}

ULONGLONG CAttachment::GetLength() const {
  Wake();
  return CFileMsg::GetLength();
}

void CAttachment::SetLength(ULONGLONG dwNewLen) {
  Wake();
  CFileMsg::SetLength(dwNewLen);
}

int CAttachment::ReadAt(LONGLONG offset, CBufferEx<char>& buf, int count) {
  Wake();
  return CFileMsg::ReadAt(offset, buf, count);
}

void CAttachment::FailOnResourceError(int error, const CStringW& path) {
  if (error != EMFILE && error != ENFILE && error != ENOSPC && error != ENOMEM && error != EDQUOT) return;
  CStringW text;
  text.Format(L"Cannot open part file %s: %hs", path.GetString(), std::strerror(error));
  Tracer::TraceError(L"%s", text.GetString());
  LogMessage(ILog::kErrorCategory, ILog::kErrorSeverity, MSG_ERROR_TEXT,
             GetThreadId(), text.GetString());
  // The part list ends here as for any part not made; the message reports it once its tree is whole.
  if (m_pMimeLetter != nullptr) m_pMimeLetter->NotePartFailure(text);
}

void CAttachment::CreateFerrinHeader(CMimeLetter2& message) {
  int reserved = -1;
  const CStringW path =
      CMimeLetter2::CreatePathFile(message.GetAttachDir(), message.GetWorkDir(), L"Ferrin_Header", L"txt", reserved);
  if (reserved >= 0) {
    Adopt(reserved, path);
    m_bNoneStored = true;
    // Each part's header is appended while the message is demimed: the end is known without asking, and the
    // whole text goes to the file in one write when demiming ends.
    if (message.IsDemiming() && MirrorNewFile()) HoldWrites();
  } else if (!Open(path.GetString(),
                   CFile::modeCreate | CFile::modeNoTruncate | CFile::modeReadWrite | CFile::shareDenyNone)) {
    return;
  }
  m_pParserResults = std::make_unique<CHeaderParserResults>(message.GetHalskHeaderParser(), false);
  CBufferEx<char> text(reinterpret_cast<const char*>(CharacterEncoding::UTF8ByteOrderMark),
                       static_cast<int>(CharacterEncoding::UTF8ByteOrderMarkLen));
  message.CHeader::AppendDecodedDataAsUTF8(text);
  text.Append(message.GetAttachComments());
  Write(text.GetData(), static_cast<UINT>(text.GetLength()));
  // The message's file name is made only for a log that listens.
  if (message.GetLog() != nullptr) {
    message.LogMessage(ILog::kInfoCategory, ILog::kInfoSeverity, MSG_HEADER_CREATED, message.GetThreadId(),
                       message.GetMessageFileName().GetString());
  }
  m_DeclaredName = L"ferrin_header.txt";
  m_FullPath = path;
  m_Path = message.GetAttachDir();
  m_TypeFlags = attflag::kHeaderPseudoPartFlags;
  CContField* type = message.GetContentType();
  const std::string_view typeText = type->View();
  constexpr std::string_view kPartial = "message/partial;";
  if (std::search(typeText.begin(), typeText.end(), kPartial.begin(), kPartial.end(), [](char c, char wanted) {
        return (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) == wanted;
      }) != typeText.end()) {
    m_TypeFlags |= attflag::kMessagePartial;
  }
  IDataStore* store = message.GetDataStore();
  CStringW bad;
  ReadDataStoreString(store, L"BAD_ZML_HEADER", bad, L"Good_Zml_Header");
  if (bad == L"Bad_Zml_Header") m_TypeFlags |= attflag::kNotDemimed;
  store->DeleteData(L"BAD_ZML_HEADER");
  CBufferEx<char> simple;
  type->GetSimpleContentType(simple);
  CBufferEx<char> noBody;
  GetDataStore()->SetData(L"DigitallyManaged", DigitalSignatureFunctions::IsAttachmentDigitallyManaged(simple, noBody));
}

CStringW CAttachment::NameFromHeader(std::string_view disposition) {
  // Per field, an RFC 2231 name ("filename*=", "name*=", continued or not) goes before the plain parameter: a
  // mail program shows that one, and a name sent only that way is still the attachment's name.
  const std::pair<std::string_view, std::string_view> fields[] = {{disposition, "filename"},
                                                                   {m_ContentType.View(), "name"}};
  CBufferEx<char> raw;
  for (const auto& [field, parameter] : fields) {
    std::wstring extended;
    if (mimeletter::FindExtendedParameter(field, parameter, extended)) {
      const CStringW name = SafeComponent(CStringW(extended.c_str()));
      if (!name.IsEmpty()) {
        m_ActualName = name;
        return name;
      }
    }
    raw = NameParameter(field);
    if (!raw.IsEmpty()) break;
  }
  if (!raw.IsEmpty()) {
    CHeaderStringParser decoder;
    decoder.Init(raw);
    const CStringW name = SafeComponent(CStringW(decoder.GetDecodedDataAsUnicode().GetData()));
    if (!name.IsEmpty()) {
      m_ActualName = A2WEX(raw).GetData();
      return name;
    }
  }
  auto locations = m_HeaderParser->GetVariable("Content-Location", 3, 0, kNoOrder);
  if (!locations.empty()) {
    CStringW location = A2WEX(*static_cast<CBufferEx<char>*>(locations.front())).GetData();
    const int open = location.Find(L'"');
    const int close = location.ReverseFind(L'"');
    if (open >= 0 && close > open) location = location.Mid(open + 1, close - open - 1);
    location = SafeComponent(location);
    location.Remove(L'"');
    if (!location.IsEmpty() && CMimeLetter2::isLegalChar(location)) return location;
  }
  return CStringW();
}

void CAttachment::SetInternalValues(int& partCounter, int suffixLetter) {
  m_pHandler.reset();
  std::string_view disposition;
  if (!m_HeaderParser->FindText("Content-Disposition", true, disposition)) disposition = {};
  if (partCounter == 1 && IsCType(text) && (IsSubType(html) || IsSubType(plain)) && StaysInline(disposition)) {
    m_TypeFlags |= attflag::kBodyText;
  }
  if (IsType(attflag::kBodyText) && IsSubType(html))
    m_pHandler = std::make_unique<CTextHTML>(this);
  else if (IsType(attflag::kBodyText))
    m_pHandler = std::make_unique<CTextPlain>(this, 72);
  else m_pHandler = std::make_unique<CAppOctetStream>(this);
  m_DeclaredName = NameFromHeader(disposition);
  if (m_DeclaredName.IsEmpty()) {
    // "part%d", and "--" with the letter for a child (built directly: formatting, std::to_wstring's too, costs
    // more than the rest here).
    std::wstring name = L"part";
    AppendDecimal(name, partCounter);
    if (suffixLetter != 0) {
      name += L"--";
      name += static_cast<wchar_t>(suffixLetter);
    } else {
      ++partCounter;
    }
    m_DeclaredName = CStringW(std::move(name));
  }
  if (m_ActualName.IsEmpty()) m_ActualName = m_DeclaredName;
  if (m_DeclaredName.Find(L'.') < 0 && IsCType(message)) m_DeclaredName += GetDefaultExtention(GetSubType());
  const int dot = m_DeclaredName.ReverseFind(L'.');
  m_DeclaredExt = dot >= 0 ? m_DeclaredName.Mid(dot + 1) : CStringW();
  m_DeclaredExt.MakeLower();
  if (!IsLegalFileName(m_DeclaredName)) ReplaceIllegalName();
  // The path is set when the part's file is made: a name that is not that file's yet names nothing to delete.
  m_FullPath.Empty();
}

void CAttachment::ReplaceIllegalName() {
  // A free name in the folder: the platform's temporary file name there (made and removed at once) without its
  // ".tmp", with the part's extension. Bounded: a folder that takes no file keeps the name as it was.
  for (int attempt = 0; attempt < 16; ++attempt) {
    wchar_t temporary[MAX_PATH];
    if (GetTempFileNameW(m_Path.GetString(), L"$TMP", 0, temporary) == 0) return;
    DeleteFileW(temporary);
    CStringW name = ExtractionDirectoryPath::LastComponent(CStringW(temporary));
    name.Truncate(std::max(0, name.GetLength() - 4));
    if (!m_DeclaredExt.IsEmpty()) name += L"." + m_DeclaredExt;
    CStringW path = m_Path;
    if (!path.IsEmpty() && path[path.GetLength() - 1] != L'/') path += L'/';
    if (GetFileAttributesW((path + name).GetString()) != INVALID_FILE_ATTRIBUTES) continue;
    m_DeclaredName = name;
    return;
  }
}

std::unique_ptr<CFile> CAttachment::CreateOutput(const CStringW& extractionFolder) {
  const CStringW path = ExtractionDirectoryPath::MakeFilenameValid(
      extractionFolder.GetString(), m_DeclaredName.IsEmpty() ? L"AM_Data" : m_DeclaredName.GetString());
  auto file = std::make_unique<CFile>();
  if (path.IsEmpty() || !file->Open(path.GetString(), CFile::modeCreate | CFile::modeWrite)) return nullptr;
  return file;
}

CFile* CAttachment::CreateMsgFile() {
  auto* file = new CFileMsg;
  if (NameAndOpen(*file, CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite | CFile::typeBinary)) return file;
  delete file;
  return nullptr;
}

bool CAttachment::CreatePartFile() {
  if (m_hFile != CFile::hFileNull) Abort();
  m_bNoneStored = false;
  bool made = false;
  if (!NameAndOpen(*this, CFile::modeCreate | CFile::modeNoTruncate | CFile::modeReadWrite | CFile::shareDenyNone |
                              CFile::typeBinary,
                   &made)) {
    return false;
  }
  // A new file written and read back through this handle alone until the message is demimed.
  if (made && m_pMimeLetter != nullptr && m_pMimeLetter->IsDemiming()) MirrorNewFile();
  m_bNoneStored = made;
  return true;
}

bool CAttachment::NameAndOpen(CFileMsg& file, UINT openFlags, bool* made) {
  static const CStringW kNoName(L"AM_Data");
  static const CStringW kFallbackExtension(L"txt");
  const CStringW& work = m_pMimeLetter != nullptr ? m_pMimeLetter->WorkFolder() : m_Path;
  const int dot = m_DeclaredName.ReverseFind(L'.');
  const CStringW stem = dot > 0 ? m_DeclaredName.Left(dot) : CStringW();
  const CStringW& name = dot > 0 ? stem : m_DeclaredName;
  bool folderChecked = false;
  for (const CStringW* extension : {static_cast<const CStringW*>(&m_DeclaredExt), &kFallbackExtension}) {
    int reserved = -1;
    m_FullPath =
        CMimeLetter2::CreatePathFile(m_Path, work, name.IsEmpty() ? kNoName : name, *extension, reserved);
    // The name was reserved as a new empty file, still open (so the folder is one); else the folder is checked
    // and opening the file reports why it cannot be made (no truncating: a truncate makes ext4 flush the file
    // when it is closed).
    if (reserved >= 0) {
      file.Adopt(reserved, m_FullPath);
      if (made != nullptr) *made = true;
    } else if (!folderChecked) {
      if (!amwin::IsFolder(m_Path.GetStdString())) return false;
      folderChecked = true;
    }
    if (reserved >= 0 || file.Open(m_FullPath.GetString(), openFlags)) {
      if (m_pMimeLetter != nullptr && m_pMimeLetter->GetLog() != nullptr) {
        LogMessage(ILog::kInfoCategory, ILog::kInfoSeverity, MSG_ATTACHMENT_CREATED, GetThreadId(),
                   m_DeclaredName.GetString(), m_FullPath.GetString(), m_pMimeLetter->GetMessageFileName().GetString());
      }
      return true;
    }
    FailOnResourceError(errno, m_FullPath);
  }
  return false;
}

void CAttachment::CopyRestInto(CFileMsg& source, int partNumber) {
  m_DeclaredName.Format(L"part%d", partNumber);
  m_ActualName = m_DeclaredName;
  m_pHandler = std::make_unique<CAppOctetStream>(this);
  {
    std::unique_ptr<CFile> out(CreateMsgFile());
    if (!out) return;
    char block[8192];
    for (UINT got; (got = source.Read(block, sizeof block)) > 0;) out->Write(block, got);
  }
  OpenPartFile();
  SetFileArchiveAttribute();  // as read: only a later write marks the file changed
}

// The whole rest of the parent, delimiter lines included: the parts behind a corrupt one are not split off, so
// they stay in it rather than be lost when the parent is rebuilt.
void CAttachment::BecomeCorruptRest(const CBufferEx<char>& /*boundary*/, CFileMsg& source, int partNumber) {
  CStringW name;
  name.Format(L"part%d-body", partNumber);
  m_DeclaredName = name + L".txt";
  m_ActualName = m_DeclaredName;
  m_DeclaredExt = L"txt";
  m_pHandler = std::make_unique<CTextPlain>(this, 72);
  {
    std::unique_ptr<CFile> out(CreateMsgFile());
    DumpCorruptAtt(CBufferEx<char>(), source, out.get());
  }
  m_TypeFlags |= attflag::kHeaderAsRead;
  OpenPartFile();
  SetFileArchiveAttribute();  // as read: only a later write marks the file changed
}

void CAttachment::ReViewEncodingHandler() {
  // Only the message's own body (part1) and a multipart part are judged by their type; any other single part is
  // a file (a uuencoded block, a uuencoded archive) and is kept as bytes.
  CBufferEx<char> type(m_ContentType);
  type.TrimLeft();
  if (m_Boundary.IsEmpty() && m_DeclaredName != L"part1") m_pHandler = std::make_unique<CAppOctetStream>(this);
  else if (type.Left(4).CompareNoCase("text") == 0) m_pHandler = std::make_unique<CTextPlain>(this, 72);
  else m_pHandler = std::make_unique<CAppOctetStream>(this);
}

namespace {
// Where a dump of a part's raw bytes stops in `window`: at the part's next delimiter line, or right after the
// "\nend" of a uuencoded part without one; -1 when not in the window.
int DumpStop(std::string_view window, const CBufferEx<char>& boundary, bool uuencoded) {
  if (!boundary.IsEmpty()) {
    int length = boundary.GetLength();
    return CMimeLetter2::FindBoundary(window, boundary, length, nullptr, 0);
  }
  if (!uuencoded) return -1;
  const size_t end = window.find("\nend");
  return end == std::string_view::npos ? -1 : static_cast<int>(end + 4);
}
}  // namespace

void CAttachment::DumpCorruptAtt(const CBufferEx<char>& boundary, CFileMsg& source, CFile* out) {
  if (out == nullptr || out->m_hFile == CFile::hFileNull) return;
  if (m_pHandler) m_pHandler->SetEncoding("binary");
  if (m_AttOffsets.start >= 0) source.Seek(m_AttOffsets.start, CFile::begin);
  out->SeekToBegin();
  const bool uuencoded = boundary.IsEmpty() && IsType(attflag::kUuencoded);
  const int lookAhead = !boundary.IsEmpty() ? boundary.GetLength() - 1 : uuencoded ? 4 : 1;
  CBufferEx<char> window;
  for (;;) {
    const auto at = static_cast<LONGLONG>(source.GetPosition());
    const int got = static_cast<int>(source.Read(window.GetBufferSetLength(kBlock + lookAhead),
                                                 static_cast<UINT>(kBlock + lookAhead)));
    window.SetLength(got);
    if (got <= 0) return;
    const bool lastWindow = got <= kBlock;
    const int stop = DumpStop(window.View(), boundary, uuencoded);
    // A stop found in the look-ahead is found again at the start of the next window.
    const bool ends = stop >= 0 && (stop < kBlock || lastWindow || (uuencoded && stop - 4 < kBlock));
    int keep = ends ? stop : lastWindow ? got : kBlock;
    // A line break is not split between two windows: a delimiter behind it would look damaged.
    while (!ends && !lastWindow && keep > 1 && (window[keep - 1] == '\r' || window[keep - 1] == '\n')) --keep;
    if (keep > 0) out->Write(window.GetData(), static_cast<UINT>(keep));
    source.Seek(at + keep, CFile::begin);
    if (ends || lastWindow) return;
  }
}
