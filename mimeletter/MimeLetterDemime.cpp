// Demiming a message into its part tree, the boundary search, and the operations on the part list; see
// CMimeLetter2.h.
#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

#include "family/qelplatform/Tracer.h"
#include "family/worddict/CScanResultsList.h"
#include "mimeletter/CAttachment.h"
#include "mimeletter/CAttachmentEx.h"
#include "mimeletter/CMIMEContentAgent.h"
#include "mimeletter/CMimeLetter2.h"
#include "mimeletter/CPropertyDataStore.h"
#include "mimeletter/CZmlException.h"
#include "mimeletter/ILog.h"
#include "family/kyr/FerrinFile.h"
#include "platform/afx/CFileFind.h"
#include "platform/win/WinError.h"
#include "platform/win/WinFile.h"

#include "generated/MimeLetter_messages.h"

using namespace mimeletter;

namespace {
constexpr int kChunk = 102400;
}  // namespace

CStringW CMimeLetter2::MakePartFolder() {
  // A nested message's parts go into the new folder its part made for it: no name from mail in the path.
  if (m_bNested && !m_WorkDir.IsEmpty() && m_AttachDir.IsEmpty()) {
    return MakeFolder(m_WorkDir[m_WorkDir.GetLength() - 1] == L'/' ? m_WorkDir : m_WorkDir + L"/", m_WorkDir,
                      m_WorkDir, false);
  }
  // The message file's name without its extension, and ".dir".
  const std::wstring_view path = m_strFileName.GetStdString();
  size_t nameStart = path.size();
  while (nameStart > 0 && path[nameStart - 1] != L'/' && path[nameStart - 1] != L'\\') --nameStart;
  const size_t dot = path.rfind(L'.');
  const std::wstring_view stem =
      dot != std::wstring_view::npos && dot > nameStart ? path.substr(nameStart, dot - nameStart) : L"AM_Message";
  constexpr std::wstring_view kSuffix = L".dir";
  std::wstring name;
  name.reserve(stem.size() + kSuffix.size());
  name.append(stem).append(kSuffix);
  const CStringW& base = m_AttachDir.IsEmpty() ? m_WorkDir : m_AttachDir;
  // A work folder that is not there yet is made with its parents.
  return MakeFolder(CreatePathString(base, CStringW(std::move(name)), m_WorkDir, L"", L"", 0), m_AttachDir, m_WorkDir,
                    true);
}

IAttachment* CMimeLetter2::GetAttachmentHead() {
  Tracer::TraceLocation("Getting Attachment Head");
  if (m_pHead != nullptr) {
    DropMirror();  // a message whose list was taken from its folder kept the mirror its header reading made
    return m_pHead;
  }
  // The mirrors kept while demiming go when it ends, however it ends: plug-ins may write the files afterwards.
  struct Demiming {
    CMimeLetter2& message;
    explicit Demiming(CMimeLetter2& m) : message(m) { message.m_bDemiming = true; }
    ~Demiming() {
      message.m_bDemiming = false;
      // Reached with the header pseudo-part's appends still held only when demiming failed (that failure is
      // the one reported).
      if (message.m_pHead != nullptr) message.m_pHead->TryWriteHeld();
      message.DropMirror();
      message.DropMirrors(message.m_pHead);
    }
  } demiming(*this);
  IAttachment* head = Demime();
  // The header pseudo-part's text, with every part's header appended, goes to its file in one write.
  if (m_pHead != nullptr) m_pHead->WriteHeld();
  return head;
}

void CMimeLetter2::DropMirrors(CAttachment* first) {
  for (CAttachment* part = first; part != nullptr; part = part->m_pYSibling) {
    part->DropMirror();
    DropMirrors(part->m_pChild);
  }
}

IAttachment* CMimeLetter2::Demime() {
  Tracer::TraceLocation("Demiming Attachments");
  const CStringW folder = MakePartFolder();
  Seek(m_dwHeaderLength, CFile::begin);
  m_AttachDir = folder;
  if (!MakeHead()) return nullptr;
  Seek(static_cast<LONGLONG>(m_dwHeaderLength) + m_Comments.GetLength(), CFile::begin);
  int partCounter = 1;
  CAttachment* last = m_pHead;
  // A multipart/alternative body is demimed once, as the alternative body made at the body's offset; what
  // follows its closing delimiter is one more part, which goes out as it stood (CAttachmentEx, below).
  const bool afterAlternative = IsAlternativeBody() && LinkAlternativeBody(last);
  // Behind the alternative body the next part is a later one: the message's body was read already.
  for (int first = afterAlternative ? 0 : 1;; first = 0) {
    // Nothing left behind a part: no further part. Only behind a uuencoded block is one more tried (the body
    // text part it may still take). A part named "part1" by its header would otherwise be made again and again.
    if (first == 0 && !last->IsType(attflag::kUuencoded) && GetPosition() >= GetLength()) break;
    int depth = m_nBasicDepth;
    auto made = std::make_unique<CAttachment>(partCounter, *this, m_AttachDir, depth, m_attType, first);
    if (!made->IsValid()) break;
    // A second copy that decoding placed in front of the part comes first. Linked, the part belongs to the list.
    CAttachment* part = made.get();
    CAttachment* leading = part->Eldest();
    if (afterAlternative && leading == part) {
      LinkRestAfterAlternative(std::move(made), last);
      break;
    }
    part->SetSiblingPtrs(last);
    last = made.release();
    leading->ClosePartFile();
    part->ClosePartFile();
  }
  if (!m_PartFailure.IsEmpty()) throw CZmlException::CreateMsgException(0, m_PartFailure);
  return m_pHead;
}

bool CMimeLetter2::LinkAlternativeBody(CAttachment*& last) {
  const CBufferEx<char> type(*GetContentType());
  auto body = std::make_unique<CAttachment>(*this, static_cast<LONG>(GetPosition()), type.GetData());
  if (!body->IsValid()) return false;
  body->SetSiblingPtrs(last);
  last = body.release();
  last->ClosePartFile();
  return true;
}

void CMimeLetter2::LinkRestAfterAlternative(std::unique_ptr<CAttachment> rest, CAttachment*& last) {
  // Written with no header and no delimiter lines of its own: the alternative body closed the message's body.
  auto copy = std::make_unique<CAttachmentEx>(*rest);
  // The copy stays in this message and goes out as its stored bytes, which count in this message's file.
  copy->SetMimeLetterPtr(this);
  copy->m_AttOffsets = rest->m_AttOffsets;
  copy->SetWriteHeader(0);
  copy->SetNoDelimiterBefore(1);
  copy->SetNoClosingDelimiter(1);
  rest.reset();  // its files stay, held by the copy
  copy->SetSiblingPtrs(last);
  last = copy.release();
  last->ClosePartFile();
}

bool CMimeLetter2::MakeHead() {
  // The head is reached through the message while it is made (the preamble and boundary searches mark it); the
  // message owns it only once it is valid, so that a head that failed, or threw, is not left behind.
  auto head = std::make_unique<CAttachment>(this);
  m_pHead = head.get();
  try {
    m_Comments.SetLength(0);
    int start = ParseComments(m_Comments);
    // The blank line's CR LF then counts as the first delimiter's; a header that ended otherwise keeps its bytes.
    if (start == 2 && !EndsWithBlankLine()) start = 0;
    m_dwHeaderLength -= static_cast<DWORD>(start);
    m_bHeaderSharesLineBreak = start == 2;
    if (start == 2 && m_pHeaderParser != nullptr) m_pHeaderParser->SetNoWriteTerminator(true);
    m_pHead->CreateFerrinHeader(*this);
  } catch (...) {
    m_pHead = nullptr;
    throw;
  }
  if (!head->IsValid()) {
    m_pHead = nullptr;
    return false;
  }
  head.release();  // now m_pHead's
  return true;
}

bool CMimeLetter2::EndsWithBlankLine() {
  Field* terminator = m_pHeaderParser != nullptr ? m_pHeaderParser->GetFieldTerminator() : nullptr;
  return terminator != nullptr && terminator->GetRawdata().View() == "\r\n";
}

bool CMimeLetter2::IsAlternativeBody() {
  const std::string_view type = GetContentType()->View();
  if (type.size() <= 21) return false;
  // "multipart/alternative": the ten characters from the twelfth, without regard to (ASCII) case.
  static constexpr std::string_view kTail = "lternative";
  for (size_t i = 0; i < kTail.size(); ++i) {
    const char c = type[11 + i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != kTail[i]) return false;
  }
  return true;
}

int CMimeLetter2::ParseComments(CBufferEx<char>& preamble) {
  const CBufferEx<char> boundary = GetContentType()->GetBoundary();
  if (boundary.IsEmpty()) return 0;
  const std::string_view bare = boundary.View().substr(std::min<size_t>(2, boundary.View().size()));
  const int lookAhead = boundary.GetLength();
  static thread_local CBufferEx<char> room;
  std::string carried;  // the end of the previous chunk: a delimiter may straddle the two
  std::string joined;
  for (bool firstChunk = true;; firstChunk = false) {
    // The chunk where the message is held in memory (the position left where the read would leave it), else
    // read into room kept per thread.
    const LONGLONG from = static_cast<LONGLONG>(GetPosition());
    int held = kChunk + lookAhead;
    std::string_view chunk;
    int ahead = 0;
    if (const char* bytes = MirroredAt(from, held)) {
      chunk = std::string_view(bytes, static_cast<size_t>(std::min(held, kChunk)));
      ahead = held - kChunk;
      Seek(from + static_cast<LONGLONG>(chunk.size()), CFile::begin);
    } else {
      ahead = ReadAhead(room, kChunk, lookAhead);
      chunk = room.View();
    }
    if (firstChunk && IsDelimiterLineAt(chunk, 0, bare)) return 2;
    // The chunk itself when nothing is carried (the first one: most messages need no other).
    if (!carried.empty()) joined.assign(carried).append(chunk);
    const std::string_view searched = carried.empty() ? chunk : std::string_view(joined);
    const int carriedLength = static_cast<int>(carried.size());
    int length = boundary.GetLength();
    const int at = FindBoundary(searched, boundary, length, this, 0, ahead > 0);
    if (at >= 0) {
      // The carried bytes are in the preamble already; a delimiter that began among them takes them back.
      if (at >= carriedLength) {
        preamble.Append(searched.data() + carriedLength, at - carriedLength);
      } else {
        preamble.Truncate(preamble.GetLength() - (carriedLength - at));
      }
      return 0;
    }
    preamble.Append(chunk.data(), static_cast<int>(chunk.size()));
    if (m_pHead != nullptr) m_pHead->AddType(attflag::kNotDemimed);
    if (ahead <= 0) {
      // No delimiter anywhere: the body is no preamble but the (broken) multipart body itself, which the part
      // code keeps whole.
      preamble.SetLength(0);
      return 0;
    }
    const size_t keep =
        std::min(searched.size(), static_cast<size_t>(boundary.GetLength() + 2 + kDelimiterLineRoom));
    carried.assign(searched.substr(searched.size() - keep));
  }
}

int CMimeLetter2::FindBoundary(const CBufferEx<char>& text, const CBufferEx<char>& boundary, int& length,
                               CMimeLetter2* message, LONG start) {
  return FindBoundary(text.View(), boundary, length, message, start);
}

int CMimeLetter2::FindBoundary(std::string_view text, const CBufferEx<char>& boundary, int& length,
                               CMimeLetter2* message, LONG start, bool moreFollows) {
  length = boundary.GetLength();
  if (text.empty() || boundary.IsEmpty()) return -1;
  std::string_view bare = boundary.View();
  if (bare.substr(0, 2) == "\r\n") bare.remove_prefix(2);
  const int bareLength = static_cast<int>(bare.size());
  const int textLength = static_cast<int>(text.size());
  // The byte at `i`, or 0 outside the text.
  const auto at = [&text, textLength](int i) {
    return i >= 0 && i < textLength ? text[static_cast<size_t>(i)] : '\0';
  };
  const auto find = [&text, &bare](int from) {
    const size_t found = text.find(bare, static_cast<size_t>(std::max(from, 0)));
    return found == std::string_view::npos || bare.empty() ? -1 : static_cast<int>(found);
  };
  bool log = true;
  for (int from = start;;) {
    int found = find(from);
    while (found == 0) found = find(1);
    if (found < 0) return -1;
    const char before = at(found - 1);
    if (before != '\r' && before != '\n') {
      from = found + 1;
      continue;
    }
    int delimiterStart = found - 1;
    int matched = bareLength + 1;
    if (before == '\n' && found >= 2 && at(found - 2) == '\r') {
      delimiterStart = found - 2;
      matched = bareLength + 2;
    } else if (log && message != nullptr) {
      // A lone CR or LF in front of the delimiter: tolerated, but marked and logged.
      if (message->m_pHead != nullptr) message->m_pHead->AddType(attflag::kDamagedDelimiter);
      message->LogMessage(ILog::kErrorCategory, ILog::kErrorSeverity, MSG_BOUNDARY_CORRUPTED, message->m_nThreadId,
                          message->GetFileName().GetString());
    }
    const int afterDelimiter = found + bareLength;
    if (afterDelimiter + 2 > textLength && afterDelimiter != textLength) return -1;
    if (afterDelimiter == textLength) {
      // The delimiter ends the text: a delimiter line only when nothing can follow; the caller reads more.
      return -1;
    }
    // Behind the delimiter, and behind the closing one's "--", only blanks up to the line break: a line with
    // text after them is body text (mail programs show it there).
    int i = at(afterDelimiter) == '-' && at(afterDelimiter + 1) == '-' ? afterDelimiter + 2 : afterDelimiter;
    const bool blanksFollow = i > afterDelimiter || at(i) == ' ' || at(i) == '\t' || at(i) == '\r' || at(i) == '\n';
    while (i < textLength && (at(i) == ' ' || at(i) == '\t')) ++i;
    // A line that runs to the end of the text is judged when more text follows: the caller reads on.
    const bool lineEnds = i < textLength ? at(i) == '\r' || at(i) == '\n' : !moreFollows;
    if (blanksFollow && lineEnds) {
      length = matched;
      return delimiterStart;
    }
    if (i >= textLength && moreFollows) return -1;
    log = false;
    from = found + 1;
  }
}

bool CMimeLetter2::IsDelimiterLineAt(std::string_view text, size_t pos, std::string_view bare) {
  if (bare.empty() || pos > text.size() || text.substr(pos, bare.size()) != bare) return false;
  size_t after = pos + bare.size();
  if (text.substr(after, 2) == "--") after += 2;
  while (after < text.size() && (text[after] == ' ' || text[after] == '\t')) ++after;
  return after == text.size() || text[after] == '\r' || text[after] == '\n';
}

int CMimeLetter2::GetDelimeterLength(const CBufferEx<char>& text, int position) {
  int cr = 0;
  int lf = 0;
  for (int i = position; i < text.GetLength(); ++i) {
    if (text[i] == '\r' && cr < 3) ++cr;
    else if (text[i] == '\n' && lf < 3) ++lf;
    else break;
    if (cr == 3 || lf == 3) break;
  }
  return std::min(cr, 2) + std::min(lf, 2);
}

BOOL CMimeLetter2::CreateAttachList(CStringW folder) {
  CStringW lower(folder);
  lower.MakeLower();
  if (folder.IsEmpty() || folder[folder.GetLength() - 1] != L'/') folder += L'/';
  CFileFind headerFile;
  if (lower.Find(L"work") < 0) return FALSE;
  CStringW headerPath;
  {
    CFileFind finder;
    BOOL more = finder.FindFile((folder + L"*").GetString());
    while (more) {
      more = finder.FindNextFile();
      if (!finder.IsDirectory() && finder.GetFileName().CompareNoCase(L"ferrin_header.txt") == 0) {
        headerPath = finder.GetFilePath();
      }
    }
  }
  if (headerPath.IsEmpty() || !headerFile.FindFile(headerPath.GetString())) return FALSE;
  headerFile.FindNextFile();
  int depth = m_nBasicDepth;
  auto header = std::make_unique<CAttachment>(headerFile, depth, nullptr, 1);
  if (m_pHead == nullptr) {
    m_pHead = header.release();
  } else {
    // The head takes the found header file over; the file stays, held by the head.
    *m_pHead = *header;
    header.reset();
  }
  m_pHead->m_pMimeLetter = this;
  m_pHead->SetType(attflag::kHeaderPseudoPartFlags);
  CAttachment* last = m_pHead;
  CFileFind finder;
  BOOL more = finder.FindFile((folder + L"*").GetString());
  while (more) {
    more = finder.FindNextFile();
    if (finder.IsDots() || finder.IsDirectory()) continue;
    if (finder.GetFileName().CompareNoCase(L"ferrin_header.txt") == 0) continue;
    int partDepth = m_nBasicDepth;
    auto part = std::make_unique<CAttachment>(finder, partDepth, this, 0);
    part->InsertSiblingPtr(last);
    last = part.release();
  }
  return TRUE;
}

CMimeLetter2& CMimeLetter2::operator+=(CAttachment& part) {
  auto* head = static_cast<CAttachment*>(GetAttachmentHead());
  if (head == nullptr) {
    part.SetESiblingPtr(nullptr);
    return *this;
  }
  const CFile* const storedIn = part.StoredBytesFile();
  // A part still linked in a tree (this message's or another's) is moved: linked twice, it would be deleted by
  // both places. Only a chain of its own comes with its younger siblings; a message's head is its message's.
  CAttachment* const chain = head->TakeForLinking(&part);
  if (chain == nullptr) return *this;
  CAttachment* last = head;
  while (last->m_pYSibling != nullptr) last = last->m_pYSibling;
  // The chain and the files it was made from are this message's from now on: the caller may delete its own.
  LinkAtTopLevel(*last, *chain);
  for (CAttachment* moved = chain; moved != nullptr; moved = moved->m_pYSibling) {
    moved->AdoptInto(this, storedIn, true);
  }
  return *this;
}

void CMimeLetter2::LinkAtTopLevel(CAttachment& after, CAttachment& chain) {
  CAttachment* last = &after;
  while (last->m_pYSibling != nullptr) last = last->m_pYSibling;
  if (IsOwnMultipartBody(*last)) {
    AppendIntoBody(*last, chain);
    return;
  }
  // A single body, or an alternative or signed one, takes no part of its own kind; a message whose body went
  // has a Content-Type that no longer describes it unless it is a mixed one.
  const bool mixed = GetAttType().IsCType(IAttType::multipart) && GetAttType().IsSubType(IAttType::mixed) &&
                     !GetContentType()->GetBoundary().IsEmpty();
  if (HasBodyAsRead(*m_pHead) || (m_pHead->m_pYSibling == nullptr && !mixed)) MakeBodyMixed(*m_pHead);
  after.LinkChainAfter(&chain);
}

bool CMimeLetter2::IsOwnMultipartBody(CAttachment& part) {
  // Alternatives would show one part of many, and signed or encrypted content must stay as it is.
  return part.IsType(attflag::kHeaderAsRead) && !part.IsType(attflag::kNotWrittenOut) &&
         part.IsCType(IAttType::multipart) && !part.IsSubType(IAttType::alternative) && part.PassesInserts() &&
         !part.GetContentField().GetBoundary().IsEmpty() && (part.m_pChild != nullptr || part.m_bChildrenChanged);
}

void CMimeLetter2::AppendIntoBody(CAttachment& body, CAttachment& chain) {
  // Behind the last child, but before the rest of a body read as it stood (an epilogue, text after no delimiter):
  // that comes after the closing delimiter line.
  CAttachment* elder = nullptr;
  CAttachment* rest = body.m_pChild;
  while (rest != nullptr && rest->ReadParseResult() != 3 && rest->ReadParseResult() != 4) {
    elder = rest;
    rest = rest->m_pYSibling;
  }
  CAttachment* lastOfChain = &chain;
  for (;;) {
    lastOfChain->m_pParent = &body;
    if (lastOfChain->m_pYSibling == nullptr) break;
    lastOfChain = lastOfChain->m_pYSibling;
  }
  chain.m_pESibling = elder;
  if (elder != nullptr) {
    elder->m_pYSibling = &chain;
  } else {
    body.m_pChild = &chain;
  }
  lastOfChain->m_pYSibling = rest;
  if (rest != nullptr) rest->m_pESibling = lastOfChain;
  body.m_bChildrenChanged = true;
}

IAttachment* CMimeLetter2::DeleteAttachment(IAttachment* part) {
  if (part == nullptr) {
    Tracer::Assert("pRemove", "MimeLetter", __LINE__);
    return nullptr;
  }
  CleanUpDictionaryResults(part);
  auto* removed = static_cast<CAttachment*>(part);
  const bool wasHead = removed == m_pHead;
  CAttachment* next = wasHead ? removed->m_pYSibling : nullptr;
  CAttachment* before = removed->Remove();
  if (wasHead) m_pHead = next;
  return before;
}

void CMimeLetter2::CleanUpDictionaryResults(IAttachment* part) {
  CObject* found = nullptr;
  LookupStoredObject(GetDataStore(), L"DictionaryScanResults", RUNTIME_CLASS(CScanResultsList), found, nullptr);
  if (found != nullptr && part != nullptr) static_cast<CScanResultsList*>(found)->MarkAttachmentInvalid(part);
}

void CMimeLetter2::MoveAttachments(IAttachment* parent, CPtrArray& parts) {
  auto* target = static_cast<CAttachment*>(parent);
  if (target == nullptr || target->IsMessageHead()) return;
  *this += *target;
  // The listed parts follow any children the parent has.
  CAttachment* previous = target->m_pChild;
  while (previous != nullptr && previous->m_pYSibling != nullptr) previous = previous->m_pYSibling;
  for (INT_PTR i = 0; i < parts.GetSize(); ++i) {
    auto* part = static_cast<CAttachment*>(static_cast<IAttachment*>(parts[i]));
    if (part == nullptr || part == target || part == previous) continue;
    const CFile* const storedIn = part->StoredBytesFile();
    CAttachment* const chain = target->TakeForLinking(part);
    if (chain == nullptr) continue;
    CAttachment* last = chain;
    while (last->m_pYSibling != nullptr) last = last->m_pYSibling;
    if (previous == nullptr) {
      chain->SetFamilyPtrs(target);
    } else {
      previous->LinkChainAfter(chain);
    }
    for (CAttachment* moved = chain; moved != nullptr; moved = moved->m_pYSibling) {
      moved->AdoptInto(this, storedIn, false);
    }
    previous = last;
  }
}

void CMimeLetter2::GraftAttachments(IAttachment& targetPart) {
  if (m_pHead == nullptr) return;
  auto& target = static_cast<CAttachment&>(targetPart);
  m_pHead->SetType((m_pHead->GetType() & ~attflag::kHeaderPseudoPart) | attflag::kGraftedHead);
  for (IAttachment* part = m_pHead; part != nullptr; part = part->GetNextAttachment()) {
    part->SetType((part->GetType() & ~attflag::kBodyText) | attflag::kGrafted);
  }
  m_pHead->SetMimeLetterPtr(target.GetMimeLetterPtr());
  if (target.m_pChild == nullptr) {
    target.SetChildPtr(m_pHead);
    m_pHead->SetParentPtr(&target);
  } else {
    // The target keeps its children: the grafted tree follows the last of them.
    CAttachment* last = target.m_pChild;
    while (last->m_pYSibling != nullptr) last = last->m_pYSibling;
    m_pHead->SetSiblingPtrs(last);
  }
  m_pHead = nullptr;
}

void CMimeLetter2::OpenAllAttachments() {
  for (IAttachment* part = GetAttachmentHead(); part != nullptr; part = part->GetNextAttachment()) {
    auto* file = static_cast<CAttachment*>(part);
    file->m_bIdle = false;
    if (file->m_hFile == CFile::hFileNull) {
      file->Open(part->GetFullPath().GetString(), CFile::modeReadWrite | CFile::shareDenyNone);
    }
  }
}

void CMimeLetter2::CloseAllAttachments() {
  for (IAttachment* part = m_pHead; part != nullptr; part = part->GetNextAttachment()) {
    auto* file = static_cast<CAttachment*>(part);
    file->m_bIdle = false;
    if (file->m_hFile != CFile::hFileNull) file->Abort();
  }
}

void CMimeLetter2::StoreAllAttachmentStatusData() {
  for (IAttachment* part = GetAttachmentHead(); part != nullptr; part = part->GetNextAttachment()) {
    const DWORD attributes = GetFileAttributesW(part->GetFullPath().GetString());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      SetFileAttributesW(part->GetFullPath().GetString(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
    }
  }
}

void CMimeLetter2::CheckAllAttachmentsForModification() {
  IAttachment* part = GetAttachmentHead();
  while (part != nullptr) {
    try {
      part->CheckFileModifiedOnDisk(CTime(0));
      part = part->GetNextAttachment();
    } catch (const CZmlException& removed) {
      if (removed.GetErrorMessage().CompareNoCase(L"PlugInRemovedThisAttachment") != 0) {
        part = part->GetNextAttachment();
        continue;
      }
      IAttachment* before = DeleteAttachment(part);
      if (before == nullptr) break;
      part = before->GetNextAttachment();
    }
  }
}

BOOL CMimeLetter2::HasBody() {
  auto* head = static_cast<CAttachment*>(GetAttachmentHead());
  if (head == nullptr) return FALSE;
  IAttachment* next = head->GetNextAttachment();
  if (next == nullptr) return FALSE;
  if (next->IsCType(IAttType::multipart) && next->IsSubType(IAttType::related)) return TRUE;
  IAttachment* child = nullptr;
  for (IAttachment* part = head->GetNextStructuredAtt(child); part != nullptr;
       part = part->GetNextStructuredAtt(child)) {
    if (part->IsType(attflag::kBodyText) || (child != nullptr && child->IsType(attflag::kBodyText))) return TRUE;
    // The usual HTML mail with an attachment hangs its body text deeper: a mixed body holding an alternative or
    // related part (or related holding alternative), all under the one part of the message's multipart body.
    if (static_cast<CAttachment*>(part)->FindBodyText() != nullptr) return TRUE;
    // Signed mail shows its signed content as its body, which holds the body text in any of these ways. (The
    // footer rule attaches such a message whole; signed content deeper in a body leaves it without a body text,
    // and a new body is added.)
    if (static_cast<CAttachment*>(part)->IsSignedContent() && child != nullptr &&
        static_cast<CAttachment*>(child)->FindBodyText() != nullptr) {
      return TRUE;
    }
  }
  return FALSE;
}

void CMimeLetter2::StripAttachmentDetails() {
  if (!GetContentType()->GetBoundary().IsEmpty() || CHeader::m_pParser == nullptr) return;
  CHeader::m_pParser->DeleteField("Content-Type");
  CHeader::m_pParser->DeleteField("Content-Transfer-Encoding");
  CHeader::m_pParser->DeleteField("Content-Disposition");
  SetContentType("");
}
