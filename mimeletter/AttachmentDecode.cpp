// Body decoding: a part's body is read block by block up to its closing delimiter, decoded by the part's content
// agent and written into the part file; bodies without MIME structure are searched for uuencoded blocks, each of
// which becomes a part of its own. See CAttachment.h.
#include <cstring>
#include <string_view>

#include "family/headerdocreader/CHeaderStringParser.h"
#include "family/qelplatform/Tracer.h"
#include "mimeletter/CAttachment.h"
#include "mimeletter/CMIMEContentAgent.h"
#include "mimeletter/CMimeLetter2.h"
#include "mimeletter/CPropertyDataStore.h"
#include "mimeletter/CTextHTML.h"
#include "mimeletter/CTextPlain.h"
#include "platform/afx/CFileFind.h"
#include "platform/win/WinFile.h"
#include "family/bytebuf/TextConvert.h"
#include "mimeletter/ExtractionDirectoryPath.h"
#include "mimeletter/ILog.h"

#include "generated/MimeLetter_messages.h"

using namespace mimeletter;

namespace {
constexpr int kBlock = 102400;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\0'; }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }
}  // namespace

int CAttachment::FindInString(const CBufferEx<char>& buf, LONG start, const CBufferEx<char>& pattern) {
  if (buf.IsEmpty() || pattern.IsEmpty() || start < 0 || start >= buf.GetLength()) return -1;
  return buf.Find(pattern, start);
}

int CAttachment::FindNLString(const CBufferEx<char>& buf, LONG start, const CBufferEx<char>& pattern,
                              LONG& lineStart) {
  for (int at = FindInString(buf, start, pattern); at >= 0; at = FindInString(buf, at + 1, pattern)) {
    if (at == 0) continue;
    const char before = buf[at - 1];
    if (before != '\r' && before != '\n') continue;
    lineStart = before == '\n' && at >= 2 && buf[at - 2] == '\r' ? at - 2 : at - 1;
    return at;
  }
  return -1;
}

int CAttachment::FindEOL(const CBufferEx<char>& buf, int start) {
  if (buf.IsEmpty()) {
    Tracer::Assert("!buf.IsEmpty()", "Attachment", __LINE__);
    return -1;
  }
  for (int i = start < 0 ? 0 : start; i < buf.GetLength(); ++i) {
    if (buf[i] == '\r' || buf[i] == '\n') return i - 1;
  }
  return buf.GetLength() - 1;
}

void CAttachment::ExtendBuf(LONG pos, const CBufferEx<char>& buf, CBufferEx<char>& out, CFileMsg& file) {
  out = buf.Mid(pos);
  char more[500];
  const UINT got = file.Read(more, sizeof more);
  if (got > 0) {
    out.Append(more, static_cast<int>(got));
    file.Seek(-static_cast<LONGLONG>(got), CFile::current);
  }
}

// Whether a "begin" line starts at `pos`: "begin", a blank, then a three-digit mode or a plausible file name,
// and, when neither decides, a first data line whose length character fits what follows it.
BOOL CAttachment::IsUUStart(LONG pos, CBufferEx<char>& buf, CFileMsg& file, int mayExtend) {
  const int length = buf.GetLength();
  // A line the buffer ends in (its mode or name may still be in the file) is judged with what follows it.
  if (mayExtend && pos >= 0 && pos <= length && buf.View().find_first_of("\r\n", static_cast<size_t>(pos)) ==
                                                    std::string_view::npos) {
    CBufferEx<char> extended;
    ExtendBuf(pos, buf, extended, file);
    return IsUUStart(0, extended, file, 0);
  }
  if (pos + 6 > length) return FALSE;
  if (!IsBlank(buf[pos + 5])) return FALSE;
  int i = pos + 5;
  while (i < length && IsBlank(buf[i])) ++i;
  if (i + 3 <= length && std::isdigit(static_cast<unsigned char>(buf[i])) &&
      std::isdigit(static_cast<unsigned char>(buf[i + 1])) && std::isdigit(static_cast<unsigned char>(buf[i + 2]))) {
    return TRUE;
  }
  int end = i;
  while (end < length && buf[end] != '\r' && buf[end] != '\n') ++end;
  CBufferEx<char> name = buf.Mid(i, end - i);
  name.Trim();
  if (IsPlausibleUUName(name)) return TRUE;
  // No mode and no file name: the line after it decides, seen whole when the file holds more of it.
  const int dataLine = IsUUDataLineAfter(pos, buf);
  if ((dataLine < 0 || dataLine == 2) && mayExtend) {
    CBufferEx<char> extended;
    ExtendBuf(pos, buf, extended, file);
    return IsUUStart(0, extended, file, 0);
  }
  return dataLine > 0 ? TRUE : FALSE;
}

// A file name on a "begin" line without a mode: no wildcard or redirection characters, and an extension, or a
// number, a blank and more text.
bool CAttachment::IsPlausibleUUName(const CBufferEx<char>& name) {
  if (name.IsEmpty() || name.FindOneOf("*?\"<>|") >= 0) return false;
  const int dot = name.ReverseFind('.');
  if (dot >= 0) {
    const CBufferEx<char> extension = name.Mid(dot + 1);
    return !extension.IsEmpty() &&
           extension.View().find_first_of(std::string_view(" \t\0", 3)) == std::string_view::npos;
  }
  int digits = 0;
  while (digits < name.GetLength() && std::isdigit(static_cast<unsigned char>(name[digits]))) ++digits;
  return digits > 0 && digits < name.GetLength() && (name[digits] == ' ' || name[digits] == '\t');
}

// Whether the line after the "begin" line at `pos` is a uuencoded data line: its length character counts at most
// 45 bytes, and the characters that encode them run on without a line break.
int CAttachment::IsUUDataLineAfter(LONG pos, const CBufferEx<char>& buf) {
  const int length = buf.GetLength();
  int at = pos + 2;
  while (at < length && !IsLineBreak(buf[at])) ++at;
  while (at < length && IsLineBreak(buf[at])) ++at;
  if (at >= length) return -1;
  const int count = (static_cast<unsigned char>(buf[at]) - 32) & 63;
  if (count > 45) return 0;
  const int encoded = 4 * ((count + 2) / 3);
  for (int i = at + 1; i <= at + encoded && i < length; ++i) {
    if (buf[i] == '\r') return 0;
  }
  return at + encoded < length ? 1 : 2;
}

int CAttachment::FindUUStart(CBufferEx<char>& block, CFileMsg& source, bool lineAtStart) {
  static const CBufferEx<char> kBegin("begin");
  for (int at = FindInString(block, 0, kBegin); at >= 0; at = FindInString(block, at + 1, kBegin)) {
    if (at == 0 ? !lineAtStart : block[at - 1] != '\n' && block[at - 1] != '\r') continue;
    if (IsUUStart(at, block, source, 1)) return at;
  }
  return -1;
}

int CAttachment::ProcessNonMime(int& found, LONG& pos, CBufferEx<char>& buf, CFileMsg& file, int /*depth*/) {
  const int scan = found;
  const LONG usable = pos;
  const bool startsLine = (scan & kScanStartsLine) != 0;
  found = -1;
  if ((scan & kScanForBegin) != 0 && !IsType(attflag::kUuencoded)) {
    // The whole block with its look-ahead, so that a "begin" line across the block's end is judged whole (the
    // file then stands right behind the block for a longer look); only a start in the usable part counts, a later
    // one is found at the start of the next block.
    found = FindUUStart(buf, file, startsLine);
    if (found == 0 && (scan & kScanStartsBody) != 0) {
      TakeUUBeginLine(buf.Left(FindEOL(buf, 0) + 1));
    } else if (found >= 0 && found < usable) {
      pos = found;  // the text in front of the block stays in this part
      return 1;
    }
  }
  if (!IsType(attflag::kUuencoded)) return 0;
  LONG lineStart = 0;
  int end = FindNLString(buf, 0, CBufferEx<char>("end"), lineStart);
  // An "end" line right at the block's start (its line break ended the previous block).
  if ((scan & kScanStartsBody) == 0 && startsLine && buf.View().substr(0, 3) == "end") end = 0;
  if (end < 0 || end >= usable) return 0;
  const int got = buf.GetLength();
  int after = end + 3;
  while (after < got && (buf[after] == ' ' || buf[after] == '\t')) ++after;
  if (after < got && buf[after] == '\r') ++after;
  if (after < got && buf[after] == '\n') {
    // Blank lines and white space up to the next text go with the block, not into a text part of their own.
    ++after;
    while (after < got && IsSpace(buf[after])) ++after;
  }
  pos = after;
  // White space behind the block at the body's end is the block's.
  if (after < got && usable == got && IsUUTail(buf.View().substr(static_cast<size_t>(after)))) pos = got;
  return 1;
}

// The part becomes the uuencoded file of its "begin" line: flags, name and an octet-stream agent over the
// uuencode codec.
void CAttachment::TakeUUBeginLine(const CBufferEx<char>& line) {
  m_TypeFlags = (m_TypeFlags & ~attflag::kBodyText) | attflag::kUuencoded;
  CBufferEx<char> text(line);
  text.Replace(CBufferEx<char>("..\\"), CBufferEx<char>(""));
  int i = 5;
  while (i < text.GetLength() && IsBlank(text[i])) ++i;
  while (i < text.GetLength() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
  while (i < text.GetLength() && IsBlank(text[i])) ++i;
  CBufferEx<char> raw = text.Mid(i);
  raw.Trim();
  CHeaderStringParser decoder;
  decoder.Init(raw);
  CStringW name = ExtractionDirectoryPath::LastComponent(CStringW(decoder.GetDecodedDataAsUnicode().GetData()));
  name.Trim();
  if (name.IsEmpty()) name = L"AM_Data";
  m_ActualName = name;
  const int dot = name.ReverseFind(L'.');
  m_DeclaredExt = dot >= 0 ? name.Mid(dot + 1) : CStringW();
  m_DeclaredExt.MakeLower();
  m_DeclaredName = CMimeLetter2::isLegalChar(name) ? name : GeneratedFileName();
  // The block is a file of its own, not text of the message's type.
  m_ContentType = CContField("application/octet-stream");
  CAttType fresh;
  fresh.ParseTypeInfo(CBufferEx<char>("application/octet-stream"));
  static_cast<CAttType&>(*this) = fresh;
  ReViewEncodingHandler();
}

// A name no file system refuses, for a uuencoded file whose own name has characters that are not allowed: a
// unique temporary name in the part's folder with the declared extension; the original name when none can be
// made there.
CStringW CAttachment::GeneratedFileName() {
  CStringW folder = m_Path;
  if (!folder.IsEmpty() && folder[folder.GetLength() - 1] != L'/') folder += L"/";
  for (int attempt = 0; attempt < 100; ++attempt) {
    wchar_t made[MAX_PATH];
    if (GetTempFileNameW(folder.GetString(), L"$TMP", 0, made) == 0) break;
    DeleteFileW(made);
    CStringW name = ExtractionDirectoryPath::LastComponent(CStringW(made));
    if (name.GetLength() > 4 && name.Right(4).CompareNoCase(L".tmp") == 0) name.Truncate(name.GetLength() - 4);
    if (!m_DeclaredExt.IsEmpty()) name += L"." + m_DeclaredExt;
    if (GetFileAttributesW((folder + name).GetString()) == INVALID_FILE_ATTRIBUTES) return name;
  }
  return m_ActualName;
}

// Whether what follows a uuencoded block is only white space (then it makes no part of its own).
bool CAttachment::IsUUTail(std::string_view rest) const {
  for (const char c : rest) {
    if (!IsSpace(c)) return false;
  }
  return true;
}

int CAttachment::DecodeBody(CBufferEx<char> boundary, CFileMsg& source, int nonMimeFlag,
                            const CStringW& extractionFolder) {
  if (m_AttOffsets.start == -1) m_AttOffsets.start = static_cast<int32_t>(source.GetPosition());
  // A delimiter is only taken as one with its whole line in view: a block reads that far past its end, so that
  // one starting in its last bytes is still found there (a shorter look-ahead would leave its line break in this
  // block and its dashes at the next block's start, where no delimiter is taken).
  const int overlap = boundary.IsEmpty() ? 7 : boundary.GetLength() + 2 + CMimeLetter2::kDelimiterLineRoom;
  // The part's own file, or a file in the extraction folder (then owned here).
  std::unique_ptr<CFile> extracted;
  CFile* out = nullptr;
  bool raw = false;  // the agent gave up: the rest is kept as it stands
  LONG state = 0;
  char lastKept = '\n';  // the byte in front of the next block
  // A text part without a charset in a message whose subject names one gets a second copy in that charset.
  const CBufferEx<char> secondCharset = extractionFolder.IsEmpty() ? SecondCopyCharset() : CBufferEx<char>();
  std::unique_ptr<CMIMEContentAgent> second;
  std::unique_ptr<CFile> secondOut;
  CStringW secondPath;
  LONG secondState = 0;
  for (bool first = true;; first = false) {
    const auto blockStart = static_cast<LONGLONG>(source.GetPosition());
    // One block buffer per thread: decoding does not nest (nested parts are made after it returns).
    static thread_local CBufferEx<char> block;
    // A part of a file held in memory is searched there (unless its own bytes are searched for uuencoded
    // blocks): only what the part keeps is copied, and only when it is decoded.
    int got = kBlock + overlap;
    const bool scanned = boundary.IsEmpty() && (nonMimeFlag != 0 || IsType(attflag::kUuencoded));
    const char* const mirrored = scanned ? nullptr : source.MirroredAt(blockStart, got);
    const bool inMemory = mirrored != nullptr;
    const std::string_view held = inMemory ? std::string_view(mirrored, static_cast<size_t>(got)) : std::string_view();
    if (!inMemory) {
      char* area = block.GetBufferSetLength(kBlock + overlap);
      got = static_cast<int>(source.Read(area, static_cast<UINT>(kBlock + overlap)));
      block.SetLength(got);
    }
    const bool headerRead = m_HeaderParser->GetEndOfHeaderOffset() > 0;
    if (first && got == 0 && m_DeclaredName != L"part1" && !IsType(attflag::kUuencoded) && !headerRead) {
      m_bEmpty = TRUE;
      return 0;
    }
    bool last = got <= kBlock;
    int keep = last ? got : kBlock;
    if (!boundary.IsEmpty()) {
      int length = boundary.GetLength();
      // A delimiter line that runs past the look-ahead is judged from the next block, where it is seen whole.
      const bool moreFollows = got >= kBlock + overlap;
      const int at = CMimeLetter2::FindBoundary(inMemory ? held : block.View(), boundary, length, m_pMimeLetter, 0,
                                                moreFollows);
      if (at >= 0 && at <= kBlock) {
        keep = at;
        last = true;
      }
    } else if (scanned) {
      int found = (nonMimeFlag != 0 ? kScanForBegin : 0) | (first ? kScanStartsBody : 0) |
                  (first || IsLineBreak(lastKept) ? kScanStartsLine : 0);
      LONG pos = keep;
      if (ProcessNonMime(found, pos, block, source, m_LevelDepth) != 0) {
        keep = static_cast<int>(pos);
        last = true;
      }
    }
    if (!inMemory) block.SetLength(keep);
    if (keep > 0) lastKept = inMemory ? held[static_cast<size_t>(keep) - 1] : block[keep - 1];
    source.Seek(blockStart + keep, CFile::begin);
    if (out == nullptr) {
      if (extractionFolder.IsEmpty()) {
        if (!CreatePartFile()) return 0;
        out = this;
        // A mirrored new file takes its blocks in memory and the whole body in one write when it is decoded.
        HoldWrites();
      } else {
        extracted = CreateOutput(extractionFolder);
        if (!extracted) return 0;
        out = extracted.get();
      }
      if (!secondCharset.IsEmpty()) {
        secondOut = CreateSecondOutput(secondCharset, secondPath);
        if (secondOut) second.reset(MakeSecondHandler(secondCharset));
      }
      // A part whose header was read but whose body the data ends before: its file holds the line break the
      // header's blank line stands for.
      if (first && got == 0 && headerRead) out->Write("\r\n", 2);
    }
    const bool decodes = !raw && m_pHandler && !m_pHandler->PassesBytesThrough();
    // The block where it is held: decoded, or written as it stands, from there.
    const std::string_view kept = inMemory ? held.substr(0, static_cast<size_t>(keep)) : block.View();
    if (inMemory && second) std::memcpy(block.GetBufferSetLength(keep), held.data(), static_cast<size_t>(keep));
    if (second) {
      CBufferEx<char> input(block);
      CBufferEx<char> text;
      if (second->DecodeBody(input, text, secondState, last ? 0 : 1) == 0) Tracer::Assert("second decode", "Attachment", __LINE__);
      if (!text.IsEmpty()) secondOut->Write(text.GetData(), static_cast<UINT>(text.GetLength()));
    }
    static thread_local CBufferEx<char> decoded;
    decoded.SetLength(0);
    // A block with nothing to decode (kept raw, or a body kept as bytes, as a multipart body is) is written as
    // it stands; so is a text the agent keeps as it is (`text`, behind what goes before it).
    std::string_view written = kept;
    std::string_view text;
    if (decodes) {
      if (m_pHandler->DecodeBlock(kept, decoded, text, state, last ? 0 : 1) == 0) {
        // What the agent could not decode stays as it was, so nothing of the message is lost.
        raw = true;
        decoded.Append(text.data(), static_cast<int>(text.size()));
        text = {};
        decoded.Append(kept.data(), static_cast<int>(kept.size()));
      }
      written = decoded.View();
      // A whole body that the codec passed through and the agent keeps as it is: the block's own bytes.
      const CMIMECode* codec = m_pHandler->GetCodec();
      const bool whole = first && last && written.empty() && text.size() == kept.size();
      if (whole && codec != nullptr && codec->CopiesThrough()) text = kept;
    }
    // Bytes kept as they stand in the message held in memory: the part's mirror refers to them there. The
    // agent's text that ends a file nobody reads again is not copied into the file's mirror.
    const bool unmirroredEnd = out == this && last && !raw && m_pHandler && !m_pHandler->FileReadAgain();
    for (const std::string_view piece : {written, text}) {
      if (piece.empty()) continue;
      if (out == this && inMemory && piece.data() == kept.data()) WriteFrom(source, piece);
      else if (unmirroredEnd && piece.data() == text.data()) WriteLastUnmirrored(piece);
      else out->Write(piece.data(), static_cast<UINT>(piece.size()));
    }
    if (last) break;
  }
  if (out == this) WriteHeld();
  m_AttOffsets.length = static_cast<int32_t>(source.GetPosition()) - m_AttOffsets.start;
  if (extracted) {
    extracted->Close();
    extracted.reset();
  }
  if (secondOut) secondOut->Close();
  // The part's file was written through its own handle, which stays open for reading it back.
  bool classified = false;
  if (out == this) {
    auto* text = dynamic_cast<CTextMimeContent*>(m_pHandler.get());
    // The classifier reads the file by its name; when it put the decoded file in place of the part's, the
    // handle still reads the file it replaced.
    classified = text != nullptr && text->ClassifyPart() == 1;
    if (classified) OpenPartFile();
    SeekToBegin();
  } else {
    OpenPartFile();
  }
  if (secondOut) {
    secondOut.reset();
    // A text the classifier took for a decoded file of another type needs no copy in the subject's charset.
    if (classified && DropsSecondCopy()) {
      second.reset();
      DeleteFileW(secondPath.GetString());
    } else {
      AdoptSecondCopy(secondPath, secondCharset);
    }
  }
  return IsValid();
}

bool CAttachment::DropsSecondCopy() {
  if (IsType(attflag::kBodyText)) return false;
  IDataStore* store = GetDataStore();
  if (store == nullptr) {
    Tracer::Assert("pMyDatastore", "Attachment", __LINE__);
    return false;
  }
  CStringW decodedType;
  return ReadDataStoreString(store, L"DecodedTempClassifyType", decodedType, CStringW());
}

CBufferEx<char> CAttachment::SecondCopyCharset() {
  if (m_pMimeLetter == nullptr || !IsCType(text) || !IsUsingDefaultCharset() || IsType(attflag::kUuencoded))
    return CBufferEx<char>();
  CStringW charset;
  ReadDataStoreString(m_pMimeLetter->GetDataStore(), L"SubjectCharset", charset, CStringW());
  return W2AEX(charset.GetString());
}

CMIMEContentAgent* CAttachment::MakeSecondHandler(const CBufferEx<char>& charset) {
  CMIMEContentAgent* agent = IsSubType(html) ? static_cast<CMIMEContentAgent*>(new CTextHTML(this))
                                             : static_cast<CMIMEContentAgent*>(new CTextPlain(this, 72));
  agent->SetCharset(charset);
  return agent;
}

std::unique_ptr<CFile> CAttachment::CreateSecondOutput(const CBufferEx<char>& charset, CStringW& path) {
  auto file = std::make_unique<CFile>();
  path = m_FullPath + L"(Encoding-" + CStringW(A2WEX(charset).GetData()) + L")";
  if (!file->Open(path.GetString(), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary)) {
    const CStringW work = m_pMimeLetter != nullptr ? m_pMimeLetter->GetWorkDir() : m_Path;
    path = CMimeLetter2::CreatePathString(m_Path, L"", work, L"?", L"txt", 1);
    if (!file->Open(path.GetString(), CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite)) return nullptr;
  }
  LogMessage(ILog::kInfoCategory, ILog::kInfoSeverity, MSG_ATTACHMENT_CREATED, GetThreadId(), path.GetString(),
             path.GetString(), m_pMimeLetter != nullptr ? m_pMimeLetter->GetMessageFileName().GetString() : L"");
  return file;
}

// The copy becomes a part of its own, directly before this one; this part then stays out of decomposition.
void CAttachment::AdoptSecondCopy(const CStringW& path, const CBufferEx<char>& charset) {
  CFileFind finder;
  if (!finder.FindFile(path.GetString())) return;
  finder.FindNextFile();
  int depth = m_LevelDepth;
  auto* copy = new CAttachment(finder, depth, m_pMimeLetter, 0);
  copy->m_ContentType = m_ContentType;
  copy->ParseTypeInfo(m_ContentType);
  copy->SetSubType(GetSubType());
  copy->m_TypeFlags |=
      attflag::kSubjectCharsetPair | attflag::kNotWrittenOut | attflag::kDigitallyManaged | attflag::kGrafted;
  copy->SetCharset(charset.GetData());
  SetSiblingPtrs(copy);
  m_TypeFlags |= attflag::kSubjectCharsetPair;
}
