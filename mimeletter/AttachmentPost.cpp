// After a part's content lies in its file: signed or encrypted content is marked, multipart parts are split into
// children in a folder of their own, and attached messages are opened as nested messages; see CAttachment.h.
#include <algorithm>
#include <cstring>
#include <cwchar>
#include <string_view>

#include "family/qelplatform/Tracer.h"
#include "family/propstore/IDataStore.h"
#include "mimeletter/CAttachment.h"
#include "mimeletter/CMIMEContentAgent.h"
#include "mimeletter/CMimeLetter2.h"
#include "mimeletter/CZmlException.h"
#include "mimeletter/DigitalSignatureFunctions.h"
#include "mimeletter/ILog.h"
#include "platform/afx/CFileException.h"
#include "platform/win/WinError.h"
#include "platform/win/WinFile.h"

#include "generated/MimeLetter_messages.h"

using namespace mimeletter;

namespace {
constexpr int kDetectBytes = 102400;
constexpr const wchar_t* kKeptWholeKey = L"KeptWhole";
}  // namespace

// The start of the part file: the decoded content, for text parts already UTF-8 (its byte-order mark dropped).
std::string_view CAttachment::GetBodyTextForDetection() {
  if (m_hFile == CFile::hFileNull) return {};
  int held = kDetectBytes;
  const char* const mirrored = MirroredAt(0, held);
  std::string_view text;
  if (mirrored != nullptr) {
    text = std::string_view(mirrored, static_cast<size_t>(held));
  } else {
    // Read where the file position does not move, into room kept per thread: most parts are far shorter.
    static thread_local CBufferEx<char> area;
    area.SetLength(0);
    ReadAt(0, area, kDetectBytes);
    text = area.View();
  }
  if (text.substr(0, 3) == std::string_view("\xEF\xBB\xBF", 3)) text.remove_prefix(3);
  return text;
}

int CAttachment::PostProcessMsg(int partCounter, int& maxDepth) {
  int running = maxDepth;
  maxDepth = m_LevelDepth;
  int usedGeneralEngine = 0;
  const int decomposed = CheckAndDecompress(maxDepth, usedGeneralEngine);
  // Decomposition may have closed the file; reopen only then.
  if (m_hFile == CFile::hFileNull) OpenPartFile();
  if (decomposed == 0) return 0;
  running = std::max(running, maxDepth);
  maxDepth = m_LevelDepth;
  CBufferEx<char> simple;
  m_ContentType.GetSimpleContentType(simple);
  // The body is read only when the type leaves the decision to it (the type is lower-cased on the way).
  const int byType = DigitalSignatureFunctions::IsMimeLetterDigitallyManaged(simple);
  int kind = byType;
  if (simple.IsEmpty() || byType == 3) {
    kind = DigitalSignatureFunctions::DoesBodyTextIndicateDigitallyManaged(GetBodyTextForDetection());
  }
  if (kind == 0 && IsCType(application) && IsSubType(octet_stream) && m_DeclaredExt == L"pgp") kind = 5;
  if (kind != 0) {
    GetDataStore()->SetData(L"DigitallyManaged", kind);
    m_TypeFlags |= attflag::kDigitallyManaged;
  }
  if (IsCType(multipart) && !IsType(attflag::kNotDemimed) && !m_Boundary.IsEmpty()) {
    DemimeAttachment(partCounter, maxDepth);
    running = std::max(running, maxDepth);
    maxDepth = m_LevelDepth;
  }
  // A part typed message/rfc822 is opened whatever it is named: its name is the sender's to choose, and an
  // attachment inside it must not stay out of sight. One that cannot be opened is marked as kept whole.
  if (IsCType(message) && IsSubType(rfc822) && !IsType(attflag::kNotDemimed)) {
    if (IsCompoundDocument()) {
      MarkKeptWhole();
    } else {
      m_bMessageType = TRUE;
      DemimeMsgAttachment(partCounter, maxDepth);
      running = std::max(running, maxDepth);
    }
  }
  maxDepth = running;
  SetFileArchiveAttribute();
  return 1;
}

// A stored Outlook message (a compound document), which no MIME reading opens.
bool CAttachment::IsCompoundDocument() {
  static const unsigned char kCompound[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  unsigned char signature[8] = {};
  SeekToBegin();
  const bool compound = Read(signature, 8) == 8 && std::memcmp(signature, kCompound, 8) == 0;
  SeekToBegin();
  return compound;
}

void CAttachment::DemimeAttachment(int partCounter, int& maxDepth) {
  if (DepthLimitReached(L"CAttachment::DemimeAttachment", m_LevelDepth)) {
    MarkKeptWhole();
    return;
  }
  // A folder of its own, new, under a short name: unnamed multipart siblings share their declared name, and a
  // shared child folder went with the last child of either of them.
  CStringW folder;
  try {
    folder = NewChildFolder();
  } catch (const CZmlException& failed) {
    KeptWhole(failed);
    return;
  }
  int deepest = m_LevelDepth + 1;
  int number = partCounter - 1;
  int letter = 'A';
  SeekToBegin();
  CAttachment* last = nullptr;
  for (;;) {
    auto* child = new CAttachment(number, letter, *this, folder);
    if (!child->IsValid()) {
      delete child;
      break;
    }
    LinkChild(child, last);
    child->ClosePartFile();
    if (child->m_pESibling != nullptr) child->m_pESibling->ClosePartFile();
    child->GetDataStore()->SetData(L"NestedAttachment", 1);
    deepest = std::max(deepest, child->m_LevelDepth);
    for (IAttachment* below = child->m_pChild; below != nullptr && below != child->m_pYSibling;
         below = below->GetNextAttachment()) {
      deepest = std::max(deepest, static_cast<CAttachment*>(below)->m_LevelDepth);
    }
    if (child->IsType(attflag::kHeaderAsRead)) break;
    if (IsSubType(digest)) ++number;
    ++letter;
  }
  // A folder only where a child keeps files: one made for children that all failed goes again (it is empty: a
  // failed child takes its files with it).
  if (m_pChild == nullptr) RemoveDirectoryW(folder.GetString());
  maxDepth = deepest;
}

void CAttachment::LinkChild(CAttachment* child, CAttachment*& last) {
  // A second copy that decoding placed in front of the child comes with it.
  if (last == nullptr) {
    child->SetParentPtr(this);
    SetChildPtr(child);
  } else {
    child->SetSiblingPtrs(last);
  }
  last = child;
}

void CAttachment::DemimeMsgAttachment(int number, int& count) {
  (void)number;
  // Stops once the part's own depth is past the limit (a multipart stops a level earlier, for its children).
  if (DepthLimitReached(L"CAttachment::DemimeMsgAttachment", m_LevelDepth - 1)) {
    MarkKeptWhole();
    count = m_LevelDepth;
    return;
  }
  std::unique_ptr<CMimeLetter2> nested;
  try {
    // The nested message's work folder, which is its part folder too: new, under a short name.
    const CStringW work = NewChildFolder() + L"/";
    nested = std::make_unique<CMimeLetter2>(m_FullPath, work, m_pMimeLetter != nullptr ? m_pMimeLetter->GetLog() : nullptr,
                                            0, m_LevelDepth);
    // One budget for the whole message: what the attached message unpacks counts against it too.
    if (m_pMimeLetter != nullptr) nested->SetDecompBudget(m_pMimeLetter->GetDecompBudget());
    nested->SetNestedFlag(1);
    if (nested->GetAttachmentHead() == nullptr) {
      Tracer::Assert("pAttach", "Attachment", __LINE__);
      MarkKeptWhole();
      return;
    }
  } catch (const CFileException&) {
    KeptWhole(CZmlException::CreateMsgException(0, L"the attached message cannot be opened"));
    return;
  } catch (const CZmlException& failed) {
    // A part file of the nested message not opened is the whole message's error; any other failure to make
    // its folders or files (a path too long, most often) keeps the part whole.
    if (nested && !nested->PartFailure().IsEmpty()) {
      if (m_pMimeLetter != nullptr) m_pMimeLetter->NotePartFailure(nested->PartFailure());
      return;
    }
    KeptWhole(failed);
    return;
  }
  nested->GraftAttachments(*this);
  // The nested message kept its head's file open to the end of its demiming; here it is a part like the rest.
  for (CAttachment* grafted = m_pChild; grafted != nullptr; grafted = grafted->m_pYSibling) grafted->ClosePartFile();
  m_MessagePreamble = nested->GetAttachComments();
  m_pParserResults = std::make_unique<CHeaderParserResults>(nested->GetHeaderParser(), true);
  nested->DetachHeaderParser();
  for (IAttachment* below = m_pChild; below != nullptr && below != m_pYSibling; below = below->GetNextAttachment()) {
    count = std::max(count, static_cast<CAttachment*>(below)->m_LevelDepth);
  }
}

CStringW CAttachment::NewChildFolder() {
  if (m_pMimeLetter != nullptr) return m_pMimeLetter->MakeChildFolder(m_Path);
  int counter = 0;
  return CMimeLetter2::MakeChildFolder(m_Path, m_Path, counter);
}

void CAttachment::MarkKeptWhole() {
  AddType(attflag::kExtracted | attflag::kDecompressionLimit);
  GetDataStore()->SetData(kKeptWholeKey, 1);
}

void CAttachment::KeptWhole(const CZmlException& why) {
  MarkKeptWhole();
  const CStringW text = L"Part " + m_FullPath + L" kept whole: " + why.GetErrorMessage();
  Tracer::TraceError(L"%s", text.GetString());
  LogMessage(ILog::kErrorCategory, ILog::kErrorSeverity, MSG_ERROR_TEXT,
             GetThreadId(), text.GetString());
}
