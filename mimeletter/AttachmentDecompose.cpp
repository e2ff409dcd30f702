// Archive decomposition of a part: the message's RAR engine is asked first, then its general engine, then a
// uuencoded file (declared extension beginning "uu") is decoded member by member; the extracted files become
// child parts through ProcessDir, which examines each in turn, so archives in archives open down to the maximum
// depth. The outcome is recorded in the part's type word. See CAttachment.h.
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <iterator>
#include <cwctype>
#include <string_view>
#include <vector>

#include "family/kyr/FerrinFile.h"
#include "family/qelplatform/Tracer.h"
#include "mimeletter/ArchiveExtractor.h"
#include "mimeletter/ArchiveSignature.h"
#include "mimeletter/CAttachment.h"
#include "mimeletter/CDecomp.h"
#include "mimeletter/CMimeLetter2.h"
#include "mimeletter/CPropertyDataStore.h"
#include "mimeletter/DecompBudget.h"
#include "mimeletter/IArchiveEngine.h"
#include "mimeletter/ExtractionDirectoryPath.h"
#include "mimeletter/ILog.h"
#include "mimeletter/MimeLetterSettings.h"
#include "platform/afx/CFileException.h"
#include "platform/afx/CFileFind.h"
#include "platform/win/WinError.h"

#include "generated/MimeLetter_messages.h"

using namespace mimeletter;

namespace {
// Parts with any of these bits are not decomposed; 0x20000 has no name here, as none of our code sets it.
constexpr DWORD kNoDecomposition =
    attflag::kContainer | attflag::kHeaderPseudoPart | attflag::kBodyText | attflag::kGraftedHead | 0x20000;
// Nor are the parts of a part that has them.
constexpr DWORD kParentNoDecomposition = attflag::kSubjectCharsetPair;
constexpr DWORD kMarkedChild = attflag::kFolderChild | attflag::kDigitallyManaged | attflag::kGrafted;
constexpr uint32_t kMaxUUMembers = 10000;
constexpr int kScanBlock = 65536;
constexpr const wchar_t* kBudgetSpentKey = L"DecompositionBudgetSpent";

// Whether `folder` is `root` or lies below it, compared by their normal forms ("." and ".." resolved).
bool LiesWithin(const CStringW& folder, const CStringW& root) {
  if (folder.IsEmpty() || root.IsEmpty()) return false;
  const std::filesystem::path inner = std::filesystem::path(folder.GetStdString()).lexically_normal();
  const std::filesystem::path outer = std::filesystem::path(root.GetStdString()).lexically_normal();
  auto in = inner.begin();
  for (auto out = outer.begin(); out != outer.end(); ++out, ++in) {
    if (out->empty() && std::next(out) == outer.end()) break;  // the root's trailing separator
    if (in == inner.end() || *in != *out) return false;
  }
  return true;
}

// Positions the file at the start of the next line that begins "begin" and a blank; false when there is none.
bool SeekToUUBegin(CFileMsg& file) {
  auto position = static_cast<LONGLONG>(file.GetPosition());
  char before = position == 0 ? '\n' : ' ';
  if (position > 0) {
    file.Seek(position - 1, CFile::begin);
    file.Read(&before, 1);
  }
  std::vector<char> block(kScanBlock + 6);
  for (;;) {
    const UINT got = file.Read(block.data(), static_cast<UINT>(block.size()));
    if (got < 6) return false;
    for (UINT i = 0; i + 6 <= got; ++i) {
      const char previous = i == 0 ? before : block[i - 1];
      if ((previous == '\n' || previous == '\r') && std::equal(block.begin() + i, block.begin() + i + 5, "begin") &&
          (block[i + 5] == ' ' || block[i + 5] == '\t')) {
        file.Seek(position + i, CFile::begin);
        return true;
      }
    }
    // The last five bytes may start a "begin" that the next read completes.
    position += got - 5;
    before = block[got - 6];
    file.Seek(position, CFile::begin);
  }
}

// Whether the archive engines need to look at the part's file: false when its first and last bytes, read
// through the part's own handle (from memory while the file is mirrored), rule out every archive they take.
// The engines open the file by name, libarchive with its format detection: most parts are text.
bool EnginesMayTake(CFileMsg& file) {
  using mimeletter::ArchiveSignature;
  if (file.m_hFile == CFile::hFileNull) return true;
  CBufferEx<char> head;
  CBufferEx<char> tail;
  try {
    const ULONGLONG size = file.GetLength();
    const auto headBytes = static_cast<int>(std::min<ULONGLONG>(size, ArchiveSignature::kHeadBytes));
    const auto tailBytes = static_cast<int>(std::min<ULONGLONG>(size, ArchiveSignature::kTailBytes));
    const auto tailAt = static_cast<LONGLONG>(size) - tailBytes;
    if (file.ReadAt(tailAt, tail, tailBytes) != tailBytes) return true;
    // A file within the tail's length is read once.
    const std::string_view end(tail.GetData(), static_cast<size_t>(tailBytes));
    std::string_view start = end.substr(0, static_cast<size_t>(headBytes));
    if (tailAt > 0) {
      if (file.ReadAt(0, head, headBytes) != headBytes) return true;
      start = std::string_view(head.GetData(), static_cast<size_t>(headBytes));
    }
    return !ArchiveSignature::RulesOut(start, end, size);
  } catch (const CFileException&) {
    return true;  // the engines try the file by name and say what they find
  }
}

// The message's budget lent to an engine for one extraction: the engine holds it no longer than this object.
class BudgetLoan {
 public:
  BudgetLoan(IArchiveEngine& engine, mimeletter::DecompBudget* budget) : m_engine(engine) {
    m_engine.SetBudget(budget);
  }
  BudgetLoan(const BudgetLoan&) = delete;
  BudgetLoan& operator=(const BudgetLoan&) = delete;
  ~BudgetLoan() { m_engine.SetBudget(nullptr); }

 private:
  IArchiveEngine& m_engine;
};

// The bytes of the files directly in `folder`.
uint64_t FolderBytes(const CStringW& folder) {
  uint64_t bytes = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder.GetStdString(), error)) {
    std::error_code sizeError;
    if (entry.is_regular_file(sizeError)) {
      const uintmax_t size = entry.file_size(sizeError);
      if (!sizeError) bytes += size;
    }
  }
  return bytes;
}

// What a uuencoded file's decoding changes on the part, put back afterwards.
struct SavedPartState {
  CStringW declaredName, actualName, declaredExt, actualExt;
  DWORD typeFlags;
  CContField contentType;
  CAttType type;
  AttachmentOffsets offsets;
  BOOL empty;
};
}  // namespace

bool CAttachment::DepthLimitReached(const wchar_t* where, int depth) {
  const int limit = mimeletter::Settings().maxDepth;
  if (depth + 1 <= limit) return false;
  // Decomposition and splitting both stop there: one record for the part.
  if (m_bDepthLogged) return true;
  m_bDepthLogged = true;
  Tracer::TraceError(L"%s - Maximum decompression depth %ld  reached: %s", where, static_cast<long>(limit),
                     m_FullPath.GetString());
  LogMessage(ILog::kErrorCategory, ILog::kErrorSeverity, MSG_MAX_DEPTH_REACHED,
             GetThreadId(), limit, m_FullPath.GetString());
  return true;
}

void CAttachment::ReInitDecomposer() {
  if (m_pMimeLetter != nullptr) m_pMimeLetter->GetDecompCP5()->ReInit();
}

int CAttachment::CheckAndDecompress(int& depth, int& usedGeneralEngine) {
  usedGeneralEngine = 0;
  IAttachment* parent = FindImmediateParent();
  if (m_bNoDecomposition || IsType(kNoDecomposition) ||
      (parent != nullptr && parent->IsType(kParentNoDecomposition)) || !mimeletter::Settings().decompressionEnabled) {
    return 1;
  }
  depth = m_LevelDepth;
  if (DepthLimitReached(L"CAttachment::CheckAndDecompress", depth)) {
    // An archive at the limit is marked as not looked into; any other part stays as it is.
    if (m_pMimeLetter != nullptr && EnginesMayTake(*this)) {
      IArchiveEngine* rar = m_pMimeLetter->GetDecompRAR();
      if ((rar != nullptr && rar->CanProcessFile(m_FullPath.GetString())) ||
          m_pMimeLetter->GetDecompCP5()->CanProcessFile(m_FullPath.GetString())) {
        MarkKeptWhole();
      }
    }
    return 1;
  }
  if (m_pMimeLetter != nullptr && EnginesMayTake(*this)) {
    CStringW folder;
    const wchar_t* attachDir = m_pMimeLetter->GetAttachDir();
    IArchiveEngine* rar = m_pMimeLetter->GetDecompRAR();
    if (rar != nullptr && rar->CanProcessFile(m_FullPath.GetString())) {
      AddType(attflag::kRarEngine);
      if (BudgetSpent()) return 1;
      const int result = Extract(*rar, folder, attachDir);
      if (ShortOfResources(*rar, result)) return 1;
      return RecordEngineResult(result, rar->SuccessCode(), folder, depth);
    }
    if (rar != nullptr && ShortOfResources(*rar, kArchiveNoResources)) return 1;
    CDecomp* general = m_pMimeLetter->GetDecompCP5();
    if (general->CanProcessFile(m_FullPath.GetString())) {
      usedGeneralEngine = 1;
      if (BudgetSpent()) return 1;
      const int result = Extract(*general, folder, attachDir);
      if (ShortOfResources(*general, result)) return 1;
      return RecordEngineResult(result, general->SuccessCode(), folder, depth);
    }
    if (ShortOfResources(*general, kArchiveNoResources)) return 1;
  }
  if (m_DeclaredExt.Left(2).CompareNoCase(L"uu") == 0) return DecomposeUUFile(depth);
  AddType(attflag::kNotArchive);
  return 1;
}

bool CAttachment::ShortOfResources(const IArchiveEngine& engine, int result) {
  if (result != kArchiveNoResources || engine.ResourceError() == 0) return false;
  // Not looked into for want of descriptors, memory or room: the message's failure, as for a part file.
  FailOnResourceError(engine.ResourceError(), m_FullPath);
  return true;
}

int CAttachment::Extract(IArchiveEngine& engine, CStringW& folder, const wchar_t* attachDir) {
  const BudgetLoan loan(engine, m_pMimeLetter->GetDecompBudget().get());
  return engine.DecompressFile(*this, folder, CStringW(), attachDir);
}

bool CAttachment::BudgetSpent() {
  const std::shared_ptr<mimeletter::DecompBudget> budget = m_pMimeLetter->GetDecompBudget();
  if (!budget->Spent()) return false;
  // Kept whole and marked: a rule can refuse what was not looked into.
  MarkKeptWhole();
  GetDataStore()->SetData(kBudgetSpentKey, 1);
  if (budget->TakeFirstNotice()) {
    KeptWhole(CZmlException::CreateMsgException(0, L"the message's decomposition budget is spent; this and any "
                                                   L"further archive part stay whole"));
  }
  return true;
}

int CAttachment::RecordEngineResult(int result, int success, const CStringW& folder, int& depth) {
  // An archive that spent the budget is marked as the parts after it are.
  if (m_pMimeLetter != nullptr && result >= 1000 && result < 2000) BudgetSpent();
  if (result == success) {
    AddType(attflag::kExtracted);
    if (ProcessDir(folder.GetString(), depth, 1, 0) == 0) AddType(attflag::kDecompressionLimit);
    return 1;
  }
  if (result >= 1000 && result < 2000) {
    AddType(attflag::kExtracted | attflag::kDecompressionLimit);
    return 1;
  }
  if (result >= 2000) {
    AddType(attflag::kExtracted | attflag::kDecompressionFailed);
    return 1;
  }
  AddType(attflag::kExtracted | attflag::kDecompressionError);
  ProcessDir(folder.GetString(), depth, 1, 0);
  return 0;
}

int CAttachment::DecomposeUUFile(int& depth) {
  // Members count against the message's budget as an archive's do.
  const std::shared_ptr<DecompBudget> budget =
      m_pMimeLetter != nullptr ? m_pMimeLetter->GetDecompBudget() : std::shared_ptr<DecompBudget>();
  if (budget != nullptr && BudgetSpent()) return 1;
  std::wstring folder, name, extension;
  FerrinSplitFile(m_FullPath.GetString(), folder, name, extension);
  const CStringW work = m_pMimeLetter != nullptr ? m_pMimeLetter->GetWorkDir() : m_Path;
  const CStringW target = ExtractionDirectoryPath::CreateExtractDir(
      work.GetString(), work.GetString(), (CStringW((name + extension).c_str()) + L".dir").GetString());
  if (target.IsEmpty()) {
    AddType(attflag::kExtracted | attflag::kDecompressionLimit);
    return 0;
  }
  const uint32_t allowed =
      budget != nullptr ? std::min<uint32_t>(kMaxUUMembers, budget->Limits().maxEntries) : kMaxUUMembers;
  const uint64_t started = DecompBudget::ThreadCpuNanoseconds();
  const SavedPartState saved{m_DeclaredName, m_ActualName, m_DeclaredExt, m_ActualExt, m_TypeFlags,
                             m_ContentType,  static_cast<const CAttType&>(*this), m_AttOffsets, m_bEmpty};
  uint32_t taken = 0;
  bool membersLeft = false;
  CFileMsg source;
  if (source.Open(m_FullPath.GetString(), CFile::modeReadWrite | CFile::shareDenyNone)) {
    // Each call decodes one member into the folder, from the "begin" line it starts at.
    while (SeekToUUBegin(source)) {
      if (taken == allowed) {
        membersLeft = true;
        break;
      }
      ++taken;
      m_TypeFlags = saved.typeFlags;
      m_DeclaredName.Empty();
      if (DecodeBody(CBufferEx<char>(), source, 1, target) == 0) break;
    }
    source.Close();
  }
  m_DeclaredName = saved.declaredName;
  m_ActualName = saved.actualName;
  m_DeclaredExt = saved.declaredExt;
  m_ActualExt = saved.actualExt;
  m_TypeFlags = saved.typeFlags;
  m_ContentType = saved.contentType;
  static_cast<CAttType&>(*this) = saved.type;
  m_AttOffsets = saved.offsets;
  m_bEmpty = saved.empty;
  ReViewEncodingHandler();
  if (budget != nullptr) {
    ArchiveUsage used;
    used.members = taken;
    used.bytes = FolderBytes(target);
    budget->Settle(used, DecompBudget::ThreadCpuNanoseconds() - started,
                   membersLeft ? kArchiveTooManyEntries : kArchiveExtracted);
  }
  AddType(ProcessDir(target.GetString(), depth, 1, 0) != 0 ? attflag::kExtracted
                                                           : attflag::kExtracted | attflag::kDecompressionFailed);
  // Members left unread are not examined: the part is marked as an archive over its limits is.
  if (membersLeft && (budget == nullptr || !BudgetSpent())) {
    KeptWhole(CZmlException::CreateMsgException(0, L"more uuencoded members than are taken from one file"));
  }
  return 1;
}

int CAttachment::ProcessDir(const wchar_t* folder, int& depth, int markChildren, int typeFlags) {
  depth = m_LevelDepth + 1;
  if (DepthLimitReached(L"CAttachment::ProcessDir", depth)) {
    MarkKeptWhole();
    return 0;
  }
  CStringW path(folder != nullptr ? folder : L"");
  // Only folders the model made for the part are walked: those in the message's work folder or part folder,
  // or beside the part's own file (where the engines extract it).
  const bool ours = LiesWithin(path, m_Path) ||
                    (m_pMimeLetter != nullptr &&
                     (LiesWithin(path, m_pMimeLetter->WorkFolder()) || LiesWithin(path, m_pMimeLetter->PartFolder())));
  if (!ours) return 0;
  while (path.GetLength() > 1 && path[path.GetLength() - 1] == L'/') path.Truncate(path.GetLength() - 1);
  // The listing is taken once, in name order: folders that the children's own decomposition makes beside
  // them are not walked.
  int deepest = m_LevelDepth + 1;
  CAttachment* last = nullptr;
  CFileFind finder;
  BOOL listed = finder.FindFile((path + L"/*").GetString());
  if (!listed) {
    // A folder not listed for want of descriptors or memory hides what was extracted: the message's failure.
    const DWORD error = GetLastError();
    if (error == ERROR_TOO_MANY_OPEN_FILES) FailOnResourceError(EMFILE, path);
    if (error == ERROR_NOT_ENOUGH_MEMORY) FailOnResourceError(ENOMEM, path);
  }
  for (BOOL more = listed; more;) {
    more = finder.FindNextFile();
    if (finder.IsDots() || finder.IsDirectory()) continue;
    int childDepth = m_LevelDepth + 1;
    auto* child = new CAttachment(finder, childDepth, m_pMimeLetter, typeFlags);
    deepest = std::max(deepest, childDepth);
    LinkChild(child, last);
    child->ClosePartFile();
    if (markChildren != 0) child->m_TypeFlags |= kMarkedChild;
  }
  depth = deepest;
  return 1;
}
