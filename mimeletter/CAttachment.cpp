// The part: construction of an empty part, destruction, tree links and the small operations of IAttachment;
// see CAttachment.h. Building parts from mail is in AttachmentBuild.cpp, body decoding in AttachmentDecode.cpp,
// splitting and nested messages in AttachmentPost.cpp.
#include "mimeletter/CAttachment.h"

#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <utility>

#include "family/qelplatform/Tracer.h"
#include "mimeletter/CMIMEContentAgent.h"
#include "mimeletter/CMimeLetter2.h"
#include "mimeletter/CPropertyDataStore.h"
#include "mimeletter/CZmlException.h"
#include "platform/afx/CFileFind.h"
#include "platform/win/Utf8.h"
#include "platform/win/WinError.h"
#include "platform/win/WinFile.h"

IAttachment::~IAttachment() = default;

namespace {

// Removes a folder with everything in it (files first made deletable), at most `depth` levels down.
void RemoveFolderTree(const CStringW& folder, int depth) {
  if (depth <= 0) return;
  CFileFind finder;
  BOOL more = finder.FindFile((folder + L"/*").GetString());
  while (more) {
    more = finder.FindNextFile();
    if (finder.IsDots()) continue;
    const CStringW path = finder.GetFilePath();
    if (finder.IsDirectory()) {
      RemoveFolderTree(path, depth - 1);
    } else {
      SetFileAttributesW(path.GetString(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileW(path.GetString());
    }
  }
  finder.Close();
  RemoveDirectoryW(folder.GetString());
}

CStringW WithoutTrailingSlash(CStringW path) {
  while (path.GetLength() > 1 && path[path.GetLength() - 1] == L'/') path.Truncate(path.GetLength() - 1);
  return path;
}

// Whether `folder` is `home` or lies below it.
bool IsAtOrBelow(const CStringW& folder, const CStringW& home) {
  const CStringW at = WithoutTrailingSlash(folder);
  const CStringW root = WithoutTrailingSlash(home);
  return at == root || at.Left(root.GetLength() + 1) == root + L"/";
}

}  // namespace

void CAttachment::InitMembers(CMimeLetter2* message) {
  if (message == nullptr) {
    m_LastModified = CTime(-1);
    return;
  }
  InitMembers(message, message->PartFolder());
}

void CAttachment::InitMembers(CMimeLetter2* message, CStringW folder) {
  m_LastModified = CTime(-1);
  m_Path = std::move(folder);
  if (message == nullptr) return;
  m_LevelDepth = message->GetBasicDepth() + 1;
  m_bInNestedMessage = message->IsNestedMessage();
}

CAttachment::CAttachment(CMimeLetter2* message) : CAttHeader(message) { InitMembers(message); }

CAttachment::CAttachment(const CAttachment& source) : CAttachment(source, true) {
  // A copy is a part of its own until it is linked into a message: it may outlive the source's message, so it
  // neither reaches back into that message nor reads its stored bytes from the file they counted in (its own
  // file, shared with the source, holds its content). It owns the copies of the source's younger siblings. A copy
  // of a piece of a body read under its message's header takes that header's content fields with it.
  OwnHeadersFrom(source);
  LeaveMessage(source.m_pMimeLetter != nullptr ? source.m_pMimeLetter->PartFolder() : source.m_OriginFolder);
  for (CAttachment* copy = this; copy != nullptr; copy = copy->m_pYSibling) copy->m_AttOffsets = AttachmentOffsets();
  m_bOwnsYoungerSiblings = m_pYSibling != nullptr;
}

CAttachment::CAttachment(const CAttachment& source, bool withSiblings)
    : CFileMsg(),
      CAttHeader(source),
      IAttachment(),
      m_LastModified(0) {
  // An attached message's own header goes with the copy; the other headers are the copy's own or the message's.
  CKYRHeaderParser* nestedHeader = source.m_pParserResults ? source.m_pParserResults->GetParser() : nullptr;
  if (source.m_bMessageType && nestedHeader != nullptr && nestedHeader != source.m_HeaderParser.get()) {
    m_pParserResults = std::make_unique<CHeaderParserResults>(nestedHeader->Clone(), true);
  }
  if (!source.m_pFileShare) source.m_pFileShare = std::make_shared<const bool>(true);
  CopyFieldsFrom(source);
  CopyAgentAndStore(source);
  if (source.m_pChild != nullptr) {
    auto* children = new CAttachment(*source.m_pChild, true);
    SetChildPtr(children);
    children->SetParentPtr(this);
  }
  if (withSiblings) {
    // Siblings one after another (a long top level must not nest the copies).
    CAttachment* elder = this;
    for (const CAttachment* next = source.m_pYSibling; next != nullptr; next = next->m_pYSibling) {
      auto* copy = new CAttachment(*next, false);
      copy->InsertSiblingPtr(elder);
      elder = copy;
    }
  }
  if (!m_FullPath.IsEmpty()) SetFileArchiveAttribute();
}

CAttachment& CAttachment::operator=(const CAttachment& source) {
  if (&source == this) return *this;
  // The copy is made first: the source may lie in the subtree this part gives up below. It keeps the source's
  // message and stored bytes for the moment; AdoptInto below settles both for this part's place.
  CAttachment made(source, true);
  made.m_LastModified = source.m_LastModified;
  made.m_bNoDecomposition = source.m_bNoDecomposition;
  made.m_bKeepFiles = true;  // its files are this part's now (and still the source's)
  made.OwnHeadersFrom(source);
  // A part of no tree keeps the copies linked behind it as its own, as a copy does.
  const bool freeChain = m_pParent == nullptr && m_pESibling == nullptr && !IsMessageHead();
  CMimeLetter2* const own = m_pMimeLetter;
  const CFile* const storedIn = source.StoredBytesFile();  // compared only: the source may be gone below
  CAttachment* const after = m_pYSibling;
  GiveUpContents(made.m_FullPath);
  TakeContents(made);
  // The part stays in its own place and message, and so do the copies linked behind it.
  for (CAttachment* part = this; part != after; part = part->m_pYSibling) part->AdoptInto(own, storedIn, false);
  if (freeChain) m_bOwnsYoungerSiblings = m_pYSibling != nullptr;
  return *this;
}

void CAttachment::GiveUpContents(const CStringW& keptPath) {
  while (m_pChild != nullptr) {
    CAttachment* child = m_pChild;
    if (m_bKeepFiles) child->m_bKeepFiles = true;
    delete child;  // its destructor moves our child link on to its younger sibling
  }
  // The old file goes as it would with the part, unless another holder or the new contents still use it.
  const bool stay = FilesStay() || m_FullPath == keptPath;
  Abort();
  m_bIdle = false;
  if (!stay && !m_FullPath.IsEmpty()) DeleteFileW(m_FullPath.GetString());
  m_pFileShare.reset();
}

// Takes over everything of `made` but its place in the tree: this part keeps its parent and siblings, gets made's
// children, and made's younger siblings are linked right behind it (before its own former younger siblings).
void CAttachment::TakeContents(CAttachment& made) {
  CAttHeader::operator=(made);
  m_Comment.Empty();
  m_bEmpty = FALSE;
  m_HeaderType = made.m_HeaderType;
  m_pParserResults = std::move(made.m_pParserResults);
  CopyFieldsFrom(made);
  m_LastModified = made.m_LastModified;
  m_bNoDecomposition = made.m_bNoDecomposition;
  m_pHandler = std::move(made.m_pHandler);
  if (m_pHandler) m_pHandler->SetParentAttachment(this);
  m_pDataStore.reset();
  if (made.m_pDataStore) {
    m_pDataStore = std::make_unique<CPropertyDataStore>(this);
    m_pDataStore->Copy(*made.m_pDataStore);
  }
  if (made.m_pChild != nullptr) {
    SetChildPtr(made.m_pChild);
    m_pChild->SetParentPtr(this);
    made.m_pChild = nullptr;
  }
  if (CAttachment* first = made.m_pYSibling) {
    made.m_pYSibling = nullptr;
    first->m_pESibling = nullptr;
    CAttachment* last = first;
    while (last->m_pYSibling != nullptr) last = last->m_pYSibling;
    last->m_pYSibling = m_pYSibling;
    if (m_pYSibling != nullptr) m_pYSibling->m_pESibling = last;
    m_pYSibling = first;
    first->m_pESibling = this;
    for (CAttachment* part = first; part != last->m_pYSibling; part = part->m_pYSibling) part->m_pParent = m_pParent;
    MarkParentChanged();
  }
}

void CAttachment::CopyFieldsFrom(const CAttachment& source) {
  m_FullPath = source.m_FullPath;
  m_Path = source.m_Path;
  m_DeclaredName = source.m_DeclaredName;
  m_ActualName = source.m_ActualName;
  m_DeclaredExt = source.m_DeclaredExt;
  m_ActualExt = source.m_ActualExt;
  m_bInNestedMessage = source.m_bInNestedMessage;
  m_bMessageType = source.m_bMessageType;
  m_TypeFlags = source.m_TypeFlags;
  m_AttBanner = source.m_AttBanner;
  m_AttFooter = source.m_AttFooter;
  m_AttOffsets = source.m_AttOffsets;
  m_LevelDepth = source.m_LevelDepth;
  m_ClassifyType = source.m_ClassifyType;
  m_bUUSplitDone = source.m_bUUSplitDone;
  m_bChildrenChanged = source.m_bChildrenChanged;
  m_MessagePreamble = source.m_MessagePreamble;
  m_pFileShare = source.m_pFileShare;
  if (!m_FullPath.IsEmpty() && !Open(m_FullPath.GetString(), CFile::modeReadWrite | CFile::shareDenyNone) &&
      !Open(m_FullPath.GetString(), CFile::modeRead | CFile::shareDenyNone)) {
    Tracer::Assert("0", "Attachment", __LINE__);
  }
}

void CAttachment::CopyAgentAndStore(const CAttachment& source) {
  if (source.m_pHandler) {
    CObject* made = source.m_pHandler->GetRuntimeClass()->CreateObject();
    auto* agent = dynamic_cast<CMIMEContentAgent*>(made);
    if (agent != nullptr) {
      *agent = *source.m_pHandler;
      agent->SetParentAttachment(this);
      m_pHandler.reset(agent);
    } else {
      delete made;
    }
  }
  if (source.m_pDataStore) {
    m_pDataStore = std::make_unique<CPropertyDataStore>(this);
    m_pDataStore->Copy(*source.m_pDataStore);
  }
}

bool CAttachment::FilesStay() const { return m_bKeepFiles || (m_pFileShare && m_pFileShare.use_count() > 1); }

void CAttachment::KeepFilesOnDestruction() {
  for (CAttachment* part = this; part != nullptr; part = part->m_pYSibling) {
    part->m_bKeepFiles = true;
    if (part->m_pChild != nullptr) part->m_pChild->KeepFilesOnDestruction();
  }
}

CAttachment::~CAttachment() {
  // A free-standing copy takes the copies of its source's younger siblings with it.
  while (m_bOwnsYoungerSiblings && m_pYSibling != nullptr) delete m_pYSibling;
  if (m_bEmpty) {
    // Nothing of its own on disk; but an empty part linked into a tree must not leave links to it behind.
    UnlinkFromFamily();
    return;
  }
  const bool stay = FilesStay();
  if (!stay && IsValid() && m_pMimeLetter != nullptr && IsOnlyChild()) {
    m_pMimeLetter->StripAttachmentDetails();
  }
  Abort();
  if (!stay && !m_FullPath.IsEmpty()) DeleteFileW(m_FullPath.GetString());
  while (m_pChild != nullptr) {
    CAttachment* child = m_pChild;
    if (m_bKeepFiles) child->m_bKeepFiles = true;
    delete child;  // its destructor moves our child link on to its younger sibling
  }
  // The only child of a parent; a part that was never linked (a failed one) has no folder of its own.
  const bool alone = m_pESibling == nullptr && m_pYSibling == nullptr && m_pParent != nullptr;
  UnlinkFromFamily();
  IsolateAttachment();
  if (alone && !stay) RemoveOwnFolder();
}

void CAttachment::LeaveMessage(const CStringW& partFolder) {
  for (CAttachment* part = this; part != nullptr; part = part->m_pYSibling) {
    part->m_pMimeLetter = nullptr;
    part->m_OriginFolder = partFolder;
    if (part->m_pChild != nullptr) part->m_pChild->LeaveMessage(partFolder);
  }
}

void CAttachment::UnlinkFromFamily() {
  if (m_pESibling != nullptr) {
    // Younger children carry the parent link too: only a part without an elder sibling is its parent's child.
    m_pESibling->SetYSiblingPtr(m_pYSibling);
    if (m_pYSibling != nullptr) m_pYSibling->SetESiblingPtr(m_pESibling);
  } else if (m_pYSibling != nullptr) {
    m_pYSibling->SetESiblingPtr(nullptr);
    m_pYSibling->m_pParent = m_pParent;
    if (m_pParent != nullptr) m_pParent->SetChildPtr(m_pYSibling);
  } else if (m_pParent != nullptr && m_pParent->m_pChild == this) {
    m_pParent->SetChildPtr(nullptr);
  }
}

// The last part of an extraction or child folder takes the folder with it; the message's own part folder and
// anything outside it are never removed here.
void CAttachment::RemoveOwnFolder() {
  const CStringW folder = WithoutTrailingSlash(m_Path);
  const CStringW partFolder =
      WithoutTrailingSlash(m_pMimeLetter != nullptr ? m_pMimeLetter->PartFolder() : m_OriginFolder);
  const CStringW workFolder = m_pMimeLetter != nullptr ? WithoutTrailingSlash(m_pMimeLetter->GetWorkDir()) : CStringW();
  if (folder.IsEmpty() || partFolder.IsEmpty() || folder.CompareNoCase(workFolder) == 0 ||
      folder.CompareNoCase(partFolder) == 0) {
    return;
  }
  if (folder.Left(partFolder.GetLength() + 1) != partFolder + L"/") return;
  RemoveFolderTree(folder, 25);
}

const CFile* CAttachment::StoredBytesFile() const {
  if (m_pParent != nullptr) return m_pParent;
  return m_pMimeLetter;
}

void CAttachment::AdoptInto(CMimeLetter2* message, const CFile* storedIn, bool callersFile) {
  m_bOwnsYoungerSiblings = false;  // linked: the siblings are the place's own
  m_pMimeLetter = message;
  if (m_pChild != nullptr) m_pChild->SetMimeLetterPtr(message);
  // The children's stored bytes count in this part's own file, which goes with it; only its own lay in the file
  // of the place it left.
  if (storedIn != StoredBytesFile()) m_AttOffsets = AttachmentOffsets();
  // The delimiters it now lies inside: its containers' and the message's own.
  std::vector<CBufferEx<char>> enclosing;
  if (message != nullptr) enclosing.push_back(message->GetContentType()->GetBoundary());
  for (auto* up = static_cast<CAttachment*>(FindImmediateParent()); up != nullptr;
       up = static_cast<CAttachment*>(up->FindImmediateParent())) {
    enclosing.push_back(up->m_ContentType.GetBoundary());
  }
  RenewClashingBoundaries(enclosing);
  if (message == nullptr || m_bEmpty) return;
  const CStringW home = WithoutTrailingSlash(message->PartFolder());
  if (home.IsEmpty()) return;
  const CStringW origin = WithoutTrailingSlash(m_Path);
  if (callersFile && m_bCallersFile && IsAtOrBelow(origin, home)) {
    // The caller's name in the part folder is the caller's to delete: the part keeps its content under a new one.
    MoveFileInto(origin, message->WorkFolder());
  }
  std::vector<CStringW> left;
  TakeFilesInto(home, home, *message, left);
  // The folders the subtree left below the part's own, deepest first, with the folders that held only them; the
  // folder the part came from is its caller's (or another message's part folder) and stays.
  for (auto folder = left.rbegin(); folder != left.rend(); ++folder) {
    for (CStringW emptied = *folder; emptied != origin && IsAtOrBelow(emptied, origin) &&
                                     RemoveDirectoryW(emptied.GetString());) {
      emptied = emptied.Left(std::max(emptied.ReverseFind(L'/'), 0));
    }
  }
}

void CAttachment::TakeFilesInto(const CStringW& folder, const CStringW& home, CMimeLetter2& message,
                                std::vector<CStringW>& left) {
  const CStringW from = WithoutTrailingSlash(m_Path);
  if (!IsAtOrBelow(from, home) && MoveFileInto(folder, message.WorkFolder())) left.push_back(from);
  // Children beside the part's file stay beside it; a folder of their own becomes a new one below it.
  const CStringW now = WithoutTrailingSlash(m_Path);
  const CStringW base = IsAtOrBelow(now, home) ? now : home;
  CStringW childFolder;
  for (CAttachment* child = m_pChild; child != nullptr; child = child->m_pYSibling) {
    if (IsAtOrBelow(child->m_Path, home)) continue;
    if (WithoutTrailingSlash(child->m_Path) == from && base == now) {
      child->TakeFilesInto(base, home, message, left);
      continue;
    }
    if (childFolder.IsEmpty()) childFolder = message.MakeChildFolder(base);
    child->TakeFilesInto(childFolder, home, message, left);
  }
}

bool CAttachment::MoveFileInto(const CStringW& folder, const CStringW& work) {
  if (m_bEmpty || m_FullPath.IsEmpty()) return false;
  const DWORD attributes = GetFileAttributesW(m_FullPath.GetString());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;
  const CStringW fileName = m_FullPath.Mid(m_FullPath.ReverseFind(L'/') + 1);
  const int dot = fileName.ReverseFind(L'.');
  int reserved = -1;
  const CStringW target = CMimeLetter2::CreatePathFile(folder, work, dot > 0 ? fileName.Left(dot) : fileName,
                                                       dot > 0 ? fileName.Mid(dot + 1) : CStringW(), reserved);
  if (reserved >= 0) close(reserved);
  // A file a copy of the part shares is copied, and the part has a file of its own from then on; any other is
  // moved over the reserved name (across file systems copied and the old one removed).
  const bool shared = m_bKeepFiles || (m_pFileShare && m_pFileShare.use_count() > 1);
  const BOOL done =
      target.IsEmpty() ? FALSE
      : shared         ? CopyFileW(m_FullPath.GetString(), target.GetString(), FALSE)
                       : MoveFileExW(m_FullPath.GetString(), target.GetString(),
                                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED);
  if (!done) {
    const DWORD error = GetLastError();
    if (reserved >= 0) DeleteFileW(target.GetString());
    Tracer::TraceError(L"CAttachment::MoveFileInto - %s stays where it is: err %d", m_FullPath.GetString(),
                       static_cast<int>(error));
    return false;
  }
  // A file a plug-in wrote after the part was made still counts as rewritten.
  SetFileAttributesW(target.GetString(), attributes);
  m_FullPath = target;
  m_Path = folder;
  m_bCallersFile = false;
  if (!shared) {
    if (m_hFile != CFile::hFileNull) SetFilePath(target.GetString());
    return true;
  }
  m_pFileShare.reset();
  m_bKeepFiles = false;
  if (m_hFile != CFile::hFileNull) {
    Abort();
    if (!Open(target.GetString(), CFile::modeReadWrite | CFile::shareDenyNone)) {
      Open(target.GetString(), CFile::modeRead | CFile::shareDenyNone);
    }
  }
  return true;
}

CAttachment* CAttachment::Eldest() {
  CAttachment* part = this;
  while (part->m_pESibling != nullptr) part = part->m_pESibling;
  return part;
}

BOOL CAttachment::IsOnlyChild() {
  if (m_pMimeLetter == nullptr || m_pYSibling != nullptr || m_pESibling == nullptr) return FALSE;
  return m_pESibling == m_pMimeLetter->GetHeadPart() ? TRUE : FALSE;
}

CAttachment* CAttachment::GetLastParent() {
  for (CAttachment* part = this;;) {
    CAttachment* parent = part->Eldest()->m_pParent;
    if (parent == nullptr) return nullptr;
    if (parent->m_pYSibling != nullptr) return parent->m_pYSibling;
    part = parent;
  }
}

CAttachment* CAttachment::GetNextSibling() { return m_pYSibling != nullptr ? m_pYSibling : GetLastParent(); }

IAttachment* CAttachment::GetNextAttachment() {
  if (m_pChild != nullptr) return m_pChild;
  return GetNextSibling();
}

IAttachment* CAttachment::GetNextStructuredAtt(IAttachment*& child) {
  child = m_pYSibling != nullptr ? m_pYSibling->m_pChild : nullptr;
  return m_pYSibling;
}

IAttachment* CAttachment::FindImmediateParent() {
  // Every link operation gives each part of a sibling chain the chain's parent link, so the part's own link is
  // the answer; no walk over elder siblings, which would cost each part of a long top level its whole length.
  return m_pParent;
}

IAttachment* CAttachment::FindTopLevelParent() {
  IAttachment* top = nullptr;
  for (IAttachment* part = FindImmediateParent(); part != nullptr; part = part->FindImmediateParent()) top = part;
  return top;
}

void CAttachment::SetFamilyPtrs(CAttachment* parent) {
  SetParentPtr(parent);
  if (parent != nullptr) {
    parent->SetChildPtr(this);
    parent->m_bChildrenChanged = true;
  }
}

void CAttachment::SetSiblingPtrs(CAttachment* elder) {
  if (elder == nullptr) return;
  CAttachment* eldest = Eldest();
  // The chain joins `elder`'s family; an elder not linked anywhere joins the chain's.
  const bool unlinked = elder->m_pParent == nullptr && elder->m_pESibling == nullptr && elder->m_pYSibling == nullptr;
  CAttachment* const former = eldest->m_pParent;
  CAttachment* parent = unlinked ? former : elder->m_pParent;
  eldest->SetESiblingPtr(elder);
  elder->SetYSiblingPtr(eldest);
  for (CAttachment* part = elder; part != nullptr; part = part->m_pYSibling) part->m_pParent = parent;
  // The chain's former parent points at its new eldest part, or at nothing when the chain left it: a child link
  // left on the old eldest would hide a new part from every walk, or keep a moved chain in two places, and
  // either way free parts twice.
  if (former != nullptr && former->m_pChild == eldest) {
    former->SetChildPtr(former == parent ? elder : nullptr);
    former->m_bChildrenChanged = true;
  }
}

void CAttachment::SetParentPtr(CAttachment* parent) {
  for (CAttachment* part = Eldest(); part != nullptr; part = part->m_pYSibling) part->m_pParent = parent;
}

void CAttachment::SetChildPtr(CAttachment* child) { m_pChild = child != nullptr ? child->Eldest() : nullptr; }

void CAttachment::InsertSiblingPtr(CAttachment* elder) {
  if (elder == nullptr) return;
  SetESiblingPtr(elder);
  SetYSiblingPtr(elder->m_pYSibling);
  if (m_pYSibling != nullptr) m_pYSibling->SetESiblingPtr(this);
  elder->SetYSiblingPtr(this);
  m_pParent = elder->m_pParent;
}

void CAttachment::ZeroFamilyPtrs() {
  m_pParent = nullptr;
  m_pESibling = nullptr;
  m_pYSibling = nullptr;
}

void CAttachment::IsolateAttachment() {
  ZeroFamilyPtrs();
  m_pChild = nullptr;
}

CAttachment* CAttachment::LastInPreOrder() {
  CAttachment* part = this;
  while (part->m_pChild != nullptr) {
    part = part->m_pChild;
    while (part->m_pYSibling != nullptr) part = part->m_pYSibling;
  }
  return part;
}

bool CAttachment::IsMessageHead() const { return m_pMimeLetter != nullptr && m_pMimeLetter->GetHeadPart() == this; }

bool CAttachment::IsInTree() const {
  if (m_pParent != nullptr) return true;
  const CAttachment* eldest = this;
  while (eldest->m_pESibling != nullptr) eldest = eldest->m_pESibling;
  return eldest->IsMessageHead();
}

CAttachment* CAttachment::TakeForLinking(CAttachment* part) {
  if (part == nullptr || part->IsMessageHead()) return nullptr;
  // A part in a tree moves alone; a free chain moves whole, so none of its parts may hold the new place.
  const bool inTree = part->IsInTree();
  CAttachment* const first = inTree ? part : part->Eldest();
  for (CAttachment* moved = first; moved != nullptr; moved = inTree ? nullptr : moved->m_pYSibling) {
    for (CAttachment* up = this; up != nullptr; up = up->m_pParent) {
      if (up == moved) return nullptr;
    }
  }
  if (inTree) part->DisconnectAttachment();
  return first;
}

void CAttachment::LinkChainAfter(CAttachment* chain) {
  CAttachment* last = chain;
  for (;; last = last->m_pYSibling) {
    last->m_pParent = m_pParent;
    if (last->m_pYSibling == nullptr) break;
  }
  last->m_pYSibling = m_pYSibling;
  if (m_pYSibling != nullptr) m_pYSibling->m_pESibling = last;
  m_pYSibling = chain;
  chain->m_pESibling = this;
  MarkParentChanged();
}

void CAttachment::OwnHeadersFrom(const CAttachment& source) {
  const CAttachment* piece = &source;
  for (CAttachment* copy = this; copy != nullptr && piece != nullptr; copy = copy->m_pYSibling) {
    copy->OwnHeaderFrom(*piece);
    piece = piece->m_pYSibling;
  }
}

void CAttachment::AddAttachment(CAttachment* part) {
  // The stored bytes of a part count in the file of the place it leaves.
  const CFile* const storedIn = part != nullptr ? part->StoredBytesFile() : nullptr;
  CAttachment* const chain = TakeForLinking(part);
  if (chain == nullptr) return;
  CAttachment* last = this;
  for (IAttachment* next = GetNextAttachment(); next != nullptr; next = next->GetNextAttachment()) {
    last = static_cast<CAttachment*>(next);
  }
  last->LinkHere(chain, storedIn);
}

void CAttachment::InsertAttachment(CAttachment* part) {
  const CFile* const storedIn = part != nullptr ? part->StoredBytesFile() : nullptr;
  CAttachment* const chain = TakeForLinking(part);
  if (chain == nullptr) return;
  LinkHere(chain, storedIn);
}

void CAttachment::LinkHere(CAttachment* chain, const CFile* storedIn) {
  CMimeLetter2* const message = m_pMimeLetter;
  // Beside a message's own body the part joins that body, as one appended to the message does.
  if (m_pParent == nullptr && message != nullptr && Eldest() == message->GetHeadPart()) {
    message->LinkAtTopLevel(*this, *chain);
  } else {
    LinkChainAfter(chain);
  }
  for (CAttachment* moved = chain; moved != nullptr; moved = moved->m_pYSibling) {
    moved->AdoptInto(message, storedIn, false);
  }
  chain->StartEmptyBody();
}

void CAttachment::StartEmptyBody() {
  // Decoding nothing gives the agent an empty body text, which it then writes in place of the file: right for a
  // new empty part, a loss for one that holds content (read from mail, or a file a plug-in made it over).
  std::error_code error;
  if (!m_pHandler ||
      (!m_FullPath.IsEmpty() && std::filesystem::file_size(amwin::ToUtf8(m_FullPath.GetStdString()), error) > 0 &&
       !error)) {
    return;
  }
  CBufferEx<char> in;
  CBufferEx<char> out;
  LONG state = 0;
  m_pHandler->DecodeBody(in, out, state, 0);
}

void CAttachment::DisconnectAttachment() {
  // A message's head or the eldest of a free chain has nothing to leave.
  if (m_pParent == nullptr && m_pESibling == nullptr) return;
  OwnHeaderFrom(*this);
  MarkParentChanged();
  // Its stored bytes lie in its parent's file, which it no longer hangs under; a top-level part's lie in its
  // message's file, which AdoptInto compares with its new place.
  if (m_pParent != nullptr) m_AttOffsets = AttachmentOffsets();
  UnlinkFromFamily();
  ZeroFamilyPtrs();
  // Out of the tree it is its caller's, as a copy is, and may outlive the message: it no longer reaches back into
  // it (linked again, it is the new place's).
  if (m_pMimeLetter != nullptr) LeaveMessage(m_pMimeLetter->PartFolder());
}

CAttachment* CAttachment::Remove() {
  MarkParentChanged();
  CAttachment* before = m_pESibling != nullptr ? m_pESibling->LastInPreOrder() : m_pParent;
  delete this;
  return before;
}

int CAttachment::GetThreadId() const { return m_pMimeLetter != nullptr ? m_pMimeLetter->GetThreadId() : 1; }

void CAttachment::SetMimeLetterPtr(CMimeLetter2* message) {
  for (CAttachment* part = this; part != nullptr; part = part->m_pYSibling) {
    part->m_pMimeLetter = message;
    if (part->m_pChild != nullptr) part->m_pChild->SetMimeLetterPtr(message);
  }
}

IDataStore* CAttachment::GetDataStore() {
  if (!m_pDataStore) m_pDataStore = std::make_unique<CPropertyDataStore>(this);
  return m_pDataStore.get();
}

IAMMimeLetter* CAttachment::GetMimeLetterInterface() { return m_pMimeLetter; }

BOOL CAttachment::bIsMixed() {
  return m_pMimeLetter != nullptr && m_pMimeLetter->GetAttType().IsSubType(IAttType::mixed) ? TRUE : FALSE;
}

void CAttachment::CheckFileModifiedOnDisk(CTime) {
  const DWORD attributes = GetFileAttributesW(m_FullPath.GetString());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    throw CZmlException::CreateMsgException(2, L"PlugInRemovedThisAttachment");
  }
  if ((attributes & FILE_ATTRIBUTE_ARCHIVE) != 0 && m_pHandler) m_pHandler->SetModifiedOnDisk(1);
}

void CAttachment::SetFileArchiveAttribute() {
  // The part's own open file is reached through its handle.
  if (m_hFile != CFile::hFileNull && m_strFileName == m_FullPath) {
    // A file this part made new has nothing stored on it until this first clearing.
    amwin::ClearArchiveAttribute(static_cast<int>(reinterpret_cast<intptr_t>(m_hFile)), m_FullPath.GetStdString(),
                                 m_bNoneStored);
    m_bNoneStored = false;
    return;
  }
  m_bNoneStored = false;
  const DWORD attributes = GetFileAttributesW(m_FullPath.GetString());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  SetFileAttributesW(m_FullPath.GetString(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
}

BOOL CAttachment::CloneFile(LPCWSTR& folder) {
  const CStringW base = m_pMimeLetter != nullptr ? m_pMimeLetter->GetWorkDir() : CStringW(folder);
  const CStringW path = CMimeLetter2::CreatePathString(m_Path, L"", base, L"?", m_DeclaredExt, 0);
  const CStringW old = m_FullPath;
  m_FullPath = path;
  if (!CopyFileW(old.GetString(), path.GetString(), FALSE)) return 1;
  Abort();
  // The former file is the part's no longer: it goes now unless a copy of the part (or the caller who made the
  // part over it) still holds it, and the part's private file is shared with no one.
  if (!FilesStay() && !m_bCallersFile) DeleteFileW(old.GetString());
  m_pFileShare.reset();
  m_bNoneStored = false;
  if (!Open(path.GetString(), CFile::modeReadWrite | CFile::shareDenyNone) &&
      !Open(path.GetString(), CFile::modeRead | CFile::shareDenyNone)) {
    return 0;
  }
  return 1;
}

LPCWSTR CAttachment::GetClassifyType() {
  ReadDataStoreString(m_pDataStore.get(), L"CLASSIFY_TYPE", m_ClassifyType, CStringW());
  return m_ClassifyType.GetString();
}

void CAttachment::LogMessage(UINT category, UINT severity, UINT messageId, ...) {
  if (m_pMimeLetter == nullptr) return;
  va_list args;
  va_start(args, messageId);
  m_pMimeLetter->LogAMessage(category, severity, messageId, args);
  va_end(args);
}

CStringW CAttachment::GetDefaultExtention(IAttType::subType subType) {
  if (subType == IAttType::rfc822) return L".eml";
  if (subType == IAttType::delivery_status || subType == IAttType::disposition_notification) return L".txt";
  return L".dat";
}
