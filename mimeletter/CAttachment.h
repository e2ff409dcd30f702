// One MIME part of a stored message: at once the file of its decoded content (CFileMsg), its MIME header
// (CAttHeader) and the IAttachment face that plug-ins walk. Parts form a tree (parent, eldest child, elder and
// younger sibling); the message owns the top level and every part owns its children, its content agent, its
// property store and its file on disk.
//
// The bits of a part's type-flag word (GetType, IsType, AddType) are named in namespace attflag below.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "family/bytebuf/BufferEx.h"
#include "mimeletter/CAttHeader.h"
#include "mimeletter/CFileMsg.h"
#include "mimeletter/CZmlException.h"
#include "mimeletter/IAttachment.h"

// The bits of a part's type-flag word. Plug-ins read and set them through IAttachment, so the values are fixed.
namespace attflag {
inline constexpr DWORD kContainer = 0x1;                // its contents were extracted into child parts
inline constexpr DWORD kGrafted = 0x2;                  // grafted from another message, or the header pseudo-part
inline constexpr DWORD kDigitallyManaged = 0x4;         // signed or encrypted content; also on extracted containers
inline constexpr DWORD kHeaderPseudoPart = 0x8;         // the header pseudo-part (cleared on a grafted head)
inline constexpr DWORD kNotWrittenOut = 0x10;           // left out when the message is written
inline constexpr DWORD kHeaderAsRead = 0x20;            // no part header of its own: the header is written as read
inline constexpr DWORD kUuencoded = 0x40;               // uuencoded content was found in it
inline constexpr DWORD kBodyText = 0x100;               // the message's body text
inline constexpr DWORD kFirstAlternative = 0x400;       // the first part of a multipart/alternative body
inline constexpr DWORD kDecompressionFailed = 0x800;    // the archive engine gave up (2000 and more)
inline constexpr DWORD kDecompressionLimit = 0x1000;    // a limit stopped it, or it made no child parts
inline constexpr DWORD kNotDemimed = 0x2000;            // nested multipart and message parts are not split
inline constexpr DWORD kDecompressionError = 0x4000;    // the engine reported an error; members still walked
inline constexpr DWORD kDamagedDelimiter = 0x8000;      // a boundary was found after a damaged line break
inline constexpr DWORD kGraftedHead = 0x10000;          // the head of a grafted message tree
inline constexpr DWORD kNotArchive = 0x40000;           // examined: neither an archive nor a uuencoded file
inline constexpr DWORD kMessagePartial = 0x80000;       // a message/partial part
inline constexpr DWORD kSubjectCharsetPair = 0x100000;  // one of a part and its subject-charset copy
inline constexpr DWORD kRarEngine = 0x200000;           // the RAR engine took the file
inline constexpr DWORD kFolderChild = 0x400000;         // made by a folder walk asked to mark its children

// Combinations that are set together.
inline constexpr DWORD kHeaderPseudoPartFlags = kGrafted | kDigitallyManaged | kHeaderPseudoPart | kNotWrittenOut;
inline constexpr DWORD kExtracted = kContainer | kDigitallyManaged;
}  // namespace attflag

class CFileFind;
class IArchiveEngine;
class CMIMEContentAgent;
class CMimeLetter2;
class CPropertyDataStore;

class CAttachment : public CFileMsg, public CAttHeader, public IAttachment {
  friend class CMimeLetter2;

 public:
  // An empty part of a message (the head before CreateFerrinHeader).
  explicit CAttachment(CMimeLetter2* message);
  // The next top-level part, read from the message file's position into a file of `folder`; `partCounter`
  // is kept across the calls; `maxDepth` receives the deepest nesting reached.
  CAttachment(int& partCounter, CMimeLetter2& message, CStringW folder, int& maxDepth, CAttType messageType,
              int firstPart);
  // The body of a multipart/alternative message, read from `bodyOffset` of the message file: `contentType` its
  // Content-Type, its choices as children; marked kFirstAlternative (its header is the message's).
  CAttachment(CMimeLetter2& message, LONG bodyOffset, const char* contentType);
  // The next child of a multipart part, read from the parent's file.
  CAttachment(int partCounter, int suffixLetter, CAttachment& parent, CStringW folder);
  // A part over a file found in a part folder (`header` 1: the header pseudo-part).
  CAttachment(const CFileFind& entry, int& depth, CMimeLetter2* message, int header);
  // A new part over an existing file (body creation, plug-ins), named after the file: its header holds the
  // Content-Type (with the file's name as "name=" parameter unless `noNameParameter`) and, when `encoding` is
  // not empty, the Content-Transfer-Encoding ("uuencoded" marks the part kUuencoded | kHeaderAsRead instead).
  // `handlerKind` chooses the agent: 0 octet-stream, 1 plain text (octet-stream for a Content-Disposition
  // "attachment"), else HTML; `extraTypeFlags` are added to its type word (kBodyText: body text). The file is
  // examined as a received part is: archives are decomposed, a mail message (.eml, .msg) is opened as a nested
  // message. It has no stored bytes, so it is always encoded anew when written.
  CAttachment(const CStringW& path, const char* encoding, const char* contentType, int handlerKind,
              CMimeLetter2* message, DWORD extraTypeFlags, int noNameParameter);
  // The short form: an octet-stream part of type word `typeFlags` whose file holds the body in its transfer
  // encoding; the file is decoded in place (DecodeFile), so it holds what a received part's file holds.
  CAttachment(const CStringW& path, int typeFlags, const char* encoding, const char* contentType,
              CMimeLetter2* message);
  // A deep copy of the part with its subtree and its younger siblings. The copies open the same files; a file
  // (and a child folder) is removed only when the last of a part and its copies goes, so deleting the
  // original leaves its copy whole.
  CAttachment(const CAttachment& source);
  // This part becomes such a copy of `source` (its subtree below it, copies of its younger siblings right behind
  // it) and keeps its own place in the tree and its own message, which the copies belong to as well; its former
  // children are deleted, its former file removed unless a copy still holds it.
  CAttachment& operator=(const CAttachment& source);
  ~CAttachment() override;

  // IAttachment
  CFile* GetCFile() override { return this; }
  CStringW GetFullPath() const override { return m_FullPath; }
  void SetFullPath(LPCWSTR path) override { m_FullPath = path; }
  CStringW GetPath() const override { return m_Path; }
  // Open, or closed only to spare its descriptor (reopened on the next use).
  BOOL IsValid() const override { return m_hFile != CFile::hFileNull || m_bIdle ? TRUE : FALSE; }

  // The file operations reopen a file closed to spare its descriptor (ClosePartFile) by its path first.
  BOOL Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError = nullptr) override;
  UINT Read(void* lpBuf, UINT nCount) override;
  void Write(const void* lpBuf, UINT nCount) override;
  ULONGLONG Seek(LONGLONG lOff, UINT nFrom) override;
  ULONGLONG GetPosition() const override;
  ULONGLONG GetLength() const override;
  void SetLength(ULONGLONG dwNewLen) override;
  int ReadAt(LONGLONG offset, CBufferEx<char>& buf, int count);
  DWORD GetType() const override { return m_TypeFlags; }
  void SetType(DWORD flags) override { m_TypeFlags = flags; }
  BOOL IsType(DWORD flags) const override { return (m_TypeFlags & flags) != 0 ? TRUE : FALSE; }
  IAttType::type GetCType() const override { return CAttType::GetCType(); }
  void SetCType(IAttType::type value) override { CAttType::SetCType(value); }
  BOOL IsCType(IAttType::type value) const override { return CAttType::IsCType(value); }
  IAttType::subType GetSubType() const override { return CAttType::GetSubType(); }
  void SetSubType(IAttType::subType value) override { CAttType::SetSubType(value); }
  BOOL IsSubType(IAttType::subType value) const override { return CAttType::IsSubType(value); }
  void AddType(DWORD flags) override { m_TypeFlags |= flags; }
  AttachmentOffsets* GetAttachmentOffsets() override { return &m_AttOffsets; }
  BOOL IsOnlyChild() override;
  IAttachment* GetNextAttachment() override;
  IAttachment* GetNextStructuredAtt() override { return m_pYSibling; }
  IAttachment* GetNextStructuredAtt(IAttachment*& child) override;
  IAttachment* FindTopLevelParent() override;
  IAttachment* FindImmediateParent() override;
  IAttachment* GetChildPtr() override { return m_pChild; }
  BOOL CloneFile(LPCWSTR& folder) override;
  LPCWSTR GetClassifyType() override;
  CStringW GetDeclaredName() const override { return m_DeclaredName; }
  CStringW GetDeclaredExt() const override { return m_DeclaredExt; }
  void SetDeclaredName(CStringW name) override { m_DeclaredName = name; }
  void SetDeclaredExt(CStringW ext) override { m_DeclaredExt = ext; }
  void SetActualName(CStringW name) override { m_ActualName = name; }
  void SetActualExt(CStringW ext) override { m_ActualExt = ext; }
  BOOL IsContainer() const override { return IsType(attflag::kContainer); }
  int DeleteContainer() override { return 1; }
  BOOL IsInNestedMessage() const override { return m_bInNestedMessage; }
  BOOL IsMessageType() const override { return m_bMessageType; }
  int ProcessDir(const wchar_t* folder, int& depth, int markChildren, int typeFlags) override;
  IDataStore* GetDataStore() override;
  IAMMimeLetter* GetMimeLetterInterface() override;
  BOOL bIsMixed() override;
  void SetLastModified(CTime time) override { m_LastModified = time; }
  void CheckFileModifiedOnDisk(CTime time) override;

  CStringW GetActualName() const { return m_ActualName; }
  // The part file's path where it is kept (GetFullPath gives a copy).
  const CStringW& FullPath() const { return m_FullPath; }
  IContField* GetContentType() { return &m_ContentType; }
  CContField& GetContentField() { return m_ContentType; }
  CMIMEContentAgent* GetHandler() const { return m_pHandler.get(); }
  CMimeLetter2* GetMimeLetterPtr() const { return m_pMimeLetter; }
  void SetMimeLetterPtr(CMimeLetter2* message);
  // The thread processing the owning message, for its log records (1 without a message).
  int GetThreadId() const;
  int GetLevelDepth() const { return m_LevelDepth; }
  CTime GetLastModified() const { return m_LastModified; }

  // Tree links (raw) and their operations.
  CAttachment* GetParentPtr() const { return m_pParent; }
  CAttachment* GetESiblingPtr() const { return m_pESibling; }
  CAttachment* GetYSiblingPtr() const { return m_pYSibling; }
  void SetFamilyPtrs(CAttachment* parent);
  void SetSiblingPtrs(CAttachment* elder);
  void AddAttachment(CAttachment* part);
  void InsertAttachment(CAttachment* part);
  void DisconnectAttachment();
  // Deletes the part with its subtree; returns the part before it in pre-order (null at the head).
  CAttachment* Remove();

  // A piece of a body read under its message's header (kHeaderAsRead, kFirstAlternative) becomes a part of its
  // own: the first piece takes the content fields of `fields`, or moves them over from `transferFrom` (whose
  // header then keeps neither transfer encoding nor disposition); a later piece is plain text, a uuencoded block
  // its file as an attachment.
  void MakeOwnPart(CKYRHeaderParser* fields, CMimeLetter2* transferFrom, bool first);
  // The header the part's body was read under when it has none of its own: its message's for a piece of the
  // message's own body, the attached message's for the body of a message part; null otherwise.
  CKYRHeaderParser* BorrowedHeader() const;
  // Whether no other piece read under the same header comes before this one.
  bool IsFirstPiece() const;
  // This part (or copy) of `piece` leaves the place whose header the piece borrows: it gets one of its own from
  // that header's content fields, so that it is written as what it is wherever it goes.
  void OwnHeaderFrom(const CAttachment& piece);
  // Whether the part is its message's head (the header pseudo-part), which no operation may link elsewhere.
  bool IsMessageHead() const;

  // Decomposition and nested-message detection for a part made from an existing file.
  void ExamineFile();
  // The one rule for a part (with its subtree) linked into a new place, by any operation: the message of that
  // place (`message`, null for a tree of no message) owns the subtree; stored bytes that count in a file the part
  // no longer hangs under (`storedIn`, where they counted before the move) are not used again, so the part is
  // written from its own file; and the subtree's files come into the message's part folder, each child folder
  // into a new one of its own, so nothing rests on a caller's or another message's files. With `callersFile` a
  // file the caller made a part over is taken even when it lies in the part folder already (the caller may delete
  // its own name at once). Files a copy shares stay where they are. A multipart of the subtree whose boundary a
  // container around its new place uses gets a new one (RenewClashingBoundaries).
  void AdoptInto(CMimeLetter2* message, const CFile* storedIn, bool callersFile);
  // A boundary may not recur inside the parts it delimits: each multipart of the subtree that uses the boundary
  // of a container around it (`enclosing`, grown and shrunk while walking down) gets a new one and is rebuilt
  // under it. A message's own body keeps its boundary, which its message header states.
  void RenewClashingBoundaries(std::vector<CBufferEx<char>>& enclosing);
  // The file the part's stored bytes count in where it hangs now: its parent's, or its message's at the top.
  const CFile* StoredBytesFile() const;
  // Passes the rest of `file` through the part's agent in blocks of 102400 bytes and, unless the agent keeps
  // the bytes as they are, writes what it decoded back in their place. 0 when nothing could be decoded (the file
  // then stays as it was) or the file held nothing (the part is then empty: IsEmpty).
  int DecodeFile(CFileMsg& file);
  // Replaces the content agent by one chosen from the part's Content-Type.
  void ReViewEncodingHandler();
  // Clears the archive attribute of the part file: later writes by plug-ins set it again.
  void SetFileArchiveAttribute();
  // The start of the part file (its byte-order mark left out), used by signed-content detection: the file's
  // bytes held in memory, else a copy in the calling thread's buffer; valid until the file changes or the
  // thread's next call.
  std::string_view GetBodyTextForDetection();

  // Writing (AttachmentWrite.cpp). Appends the part as it goes out: a part nothing changed at or below is
  // written from its stored bytes; a changed one is rebuilt (multipart: child by child) or re-encoded. Parts of
  // their own class (CAttachmentEx) write themselves their way.
  virtual void WritePart(CBufferEx<char>& out);
  // Appends the part's body bytes as they stood in the file it was read from; nothing for a new part.
  void DumpOriginalAtt(CBufferEx<char>& out);
  // Hands the message's banners and footers to the body text parts at and below this part that a mail program
  // shows as the body: the first part of a mixed or related part, every part of an alternative one.
  void SetAttInserts(CMimeLetter2& message);
  // Whether the part is a multipart/alternative, related or mixed part, whose body text lies among its children.
  bool IsInsertContainer() const;
  // Whether inserts reach the part's children: a container, or any multipart but signed or encrypted content,
  // which must go out byte for byte.
  bool PassesInserts() const;
  // Whether the part is a multipart/signed part: its first part is the signed content, its second the signature.
  bool IsSignedContent() const;
  // The part's type and subtype, lower-cased, without parameters.
  CBufferEx<char> SimpleContentType() const;
  // The first body text part (kBodyText) at or below this part where SetAttInserts would place inserts; null when
  // none.
  CAttachment* FindBodyText();
  const CBufferEx<wchar_t>& GetAttBanner() const { return m_AttBanner; }
  const CBufferEx<wchar_t>& GetAttFooter() const { return m_AttFooter; }
  // Whether anything at or below the part differs from what was read: inserts, a rewritten or new file, a
  // changed boundary, a child removed or added.
  bool IsChangedForWriting();

  // Byte searches shared by the decoding code.
  static int FindInString(const CBufferEx<char>& buf, LONG start, const CBufferEx<char>& pattern);
  static int FindNLString(const CBufferEx<char>& buf, LONG start, const CBufferEx<char>& pattern, LONG& lineStart);
  static int FindEOL(const CBufferEx<char>& buf, int start);
  static CStringW GetDefaultExtention(IAttType::subType subType);
  // Whether a uuencode "begin" line starts at or after `pos`.
  BOOL IsUUStart(LONG pos, CBufferEx<char>& buf, CFileMsg& file, int mayExtend);

 protected:
  // Writing shared with CAttachmentEx's serialiser (AttachmentWrite.cpp). The head of the attached message to
  // rebuild from its parts: the part is an attached message changed inside whose file no plug-in rewrote as a
  // whole; null otherwise. Relabels the part for the rebuilt text, so call it before the header goes out.
  CAttachment* PrepareMessageRebuild();
  void WriteAttachedMessage(CBufferEx<char>& out, CAttachment& head);
  // The children between delimiter lines of `boundary`, with the preamble and an epilogue as they stood.
  void WriteChildren(CBufferEx<char>& out, const CBufferEx<char>& boundary);
  // The part's "ParseResult": 3 or 4 for the raw rest of a body, whose file holds its bytes as they stood.
  int ReadParseResult();
  void AppendFileBytes(CBufferEx<char>& out);
  // The boundary of a multipart part being rebuilt: a placeholder ("TO-BE-REPLACED") or a missing one is
  // replaced by a new one in the Content-Type, settled once.
  CBufferEx<char> SettleBoundary();
  bool HasPlaceholderBoundary();

  void CreateFerrinHeader(CMimeLetter2& message);
  int PostProcessMsg(int partCounter, int& maxDepth);
  // Archive decomposition (AttachmentDecompose.cpp): an archive or uuencoded part's members become its child
  // parts, the outcome goes into the type word. 0 after an engine failure below 1000 (the message's general
  // engine is then started afresh, see ReInitDecomposer), else 1; depth receives the deepest depth reached.
  int CheckAndDecompress(int& depth, int& usedGeneralEngine);
  void ReInitDecomposer();
  // A part that could not be decomposed for want of a path or of the message's budget: marked (MarkKeptWhole),
  // traced and logged.
  void KeptWhole(const CZmlException& why);
  // Marks a part whose contents were not looked into (a limit, the budget, no path, the depth): kExtracted |
  // kDecompressionLimit and "KeptWhole" = 1 in its store, so that a rule can refuse what was not seen.
  void MarkKeptWhole();
  // A new folder for this part's children beside its file, under a short name (CMimeLetter2::MakeChildFolder).
  CStringW NewChildFolder();
  void DemimeAttachment(int partCounter, int& maxDepth);
  bool IsCompoundDocument();
  void DemimeMsgAttachment(int number, int& count);
  int DecodeBody(CBufferEx<char> boundary, CFileMsg& source, int nonMimeFlag, const CStringW& extractionFolder);
  void ExtendBuf(LONG pos, const CBufferEx<char>& buf, CBufferEx<char>& out, CFileMsg& file);
  // Looks for a uuencoded block in a block of the part's body (DecodeBody asks it for each block of a body
  // without a boundary). `found`: in, the kScan… bits; out, where a "begin" line starts (-1: none). `pos`: in,
  // how much of `buf` the part may take; out, how much it takes: the text in front of a "begin" line, or a
  // uuencoded part's lines up to its "end" line (a "begin" line that starts the body makes the part the
  // uuencoded file). 1 when the part ends in `buf` at `pos`.
  int ProcessNonMime(int& found, LONG& pos, CBufferEx<char>& buf, CFileMsg& file, int depth);
  void DumpCorruptAtt(const CBufferEx<char>& boundary, CFileMsg& source, CFile* out);
  void LogMessage(UINT category, UINT severity, UINT messageId, ...);

 private:
  // Names of a part over the file at `path`.
  void TakeExistingFile(const CStringW& path);
  // Its Content-Type, with the name parameter when asked, parsed; traced when there is none.
  void SetExistingFileType(const char* contentType, bool nameParameter);
  void InitMembers(CMimeLetter2* message);
  // The same for a part whose folder is known: it takes that folder (also without a message) instead of the
  // message's part folder.
  void InitMembers(CMimeLetter2* message, CStringW folder);
  // The copy of one part and its subtree; younger siblings are copied by the public copy constructor.
  CAttachment(const CAttachment& source, bool withSiblings);
  // The fields a copy and an assignment take alike (names, flags, offsets, the file share), and the file
  // opened again.
  void CopyFieldsFrom(const CAttachment& source);
  void CopyAgentAndStore(const CAttachment& source);
  // Assignment: the children and the file given up (the file kept when it is `keptPath`), then made's taken over.
  void GiveUpContents(const CStringW& keptPath);
  void TakeContents(CAttachment& made);
  // Whether this part's file must stay: kept with the message, or still held by a copy.
  bool FilesStay() const;
  void SetInternalValues(int& partCounter, int suffixLetter);
  // A top-level part without a header of its own (a body without MIME structure) takes the message's content
  // fields it lacks, and with its Content-Type the message's type.
  void TakeMessageContentFields(CMimeLetter2& message, const CAttType& messageType);
  // A name not made of legal characters is replaced by a free generated one with the same extension.
  void ReplaceIllegalName();
  // The closing delimiter line that ended the body read from `source` counts among the body's stored bytes: a
  // body written as it came ends with it.
  void StoreClosingLine(CFileMsg& source, const CBufferEx<char>& closing);
  CFile* CreateMsgFile();
  // Makes the part's own file, new in its folder, and keeps it open for reading and writing.
  bool CreatePartFile();
  // Names the part's file in its folder (the declared name, else "txt" as extension) and opens it; `*made` is
  // set when the file was made new (empty) for it.
  bool NameAndOpen(CFileMsg& file, UINT openFlags, bool* made = nullptr);
  void OpenPartFile();
  // Closes the part's file once the part is made: a part keeps no descriptor while nothing reads or writes it
  // (a message of many parts would otherwise run out of them). Readers reopen the file by its path.
  void ClosePartFile();
  // Reopens an idle file (see ClosePartFile); const for the const file operations.
  void Wake() const;
  // A part file that cannot be opened for want of descriptors or room: an error of the message, logged and
  // noted on it (GetAttachmentHead then throws), never a part list that silently ends there.
  void FailOnResourceError(int error, const CStringW& path);
  void CopyRestInto(CFileMsg& source, int partNumber);
  void BecomeCorruptRest(const CBufferEx<char>& boundary, CFileMsg& source, int partNumber);
  void TakeUUBeginLine(const CBufferEx<char>& line);
  // Where a uuencode block starts in `block` (at a line start; `lineAtStart`: the block's first byte starts a
  // line), or -1. `source` stands right behind the block, for a look at the rest of a line the block ends in.
  int FindUUStart(CBufferEx<char>& block, CFileMsg& source, bool lineAtStart);
  // The part's name from its Content-Disposition value, its Content-Type or its Content-Location.
  CStringW NameFromHeader(std::string_view disposition);
  // The subject charset of the message when this text part declares none (a second, re-decoded copy is made).
  CBufferEx<char> SecondCopyCharset();
  CMIMEContentAgent* MakeSecondHandler(const CBufferEx<char>& charset);
  // Whether a part that is not the body text holds a classification of its decoded text ("DecodedTempClassifyType"
  // in its store), so that a successful classification drops the second copy.
  bool DropsSecondCopy();
  std::unique_ptr<CFile> CreateSecondOutput(const CBufferEx<char>& charset, CStringW& path);
  void AdoptSecondCopy(const CStringW& path, const CBufferEx<char>& charset);
  // A file in an extraction folder, named after the part.
  std::unique_ptr<CFile> CreateOutput(const CStringW& extractionFolder);
  void LinkChild(CAttachment* child, CAttachment*& last);
  int RecordEngineResult(int result, int success, const CStringW& folder, int& depth);
  // Whether the message's decomposition budget is spent; if so the part is marked kept whole (kExtracted |
  // kDecompressionLimit and "DecompositionBudgetSpent" in its store) and the first such part of the message
  // logs it.
  bool BudgetSpent();
  int DecomposeUUFile(int& depth);
  // Whether `depth` + 1 passes the depth limit; the first time for the part it is traced and logged.
  bool DepthLimitReached(const wchar_t* where, int depth);
  // The part's file unpacked by `engine` into a new folder (received in `folder`), with the message's budget
  // lent to the engine for this one call.
  int Extract(IArchiveEngine& engine, CStringW& folder, const wchar_t* attachDir);
  // Whether the engine could not look at the part's file for want of resources (`result` kArchiveNoResources,
  // or that code passed after a "no" of CanProcessFile); if so the message fails with it (FailOnResourceError).
  bool ShortOfResources(const IArchiveEngine& engine, int result);
  CAttachment* LastInPreOrder();
  CAttachment* GetLastParent();
  CAttachment* Eldest();
  // Link operations. Every part of a sibling chain carries the chain's parent link (the operations below keep
  // it so), which makes finding a part's parent cost nothing however many siblings it has.
  void SetESiblingPtr(CAttachment* elder) { m_pESibling = elder; }
  void SetYSiblingPtr(CAttachment* younger) { m_pYSibling = younger; }
  // The parent link of this part's whole sibling chain.
  void SetParentPtr(CAttachment* parent);
  // The child link: the eldest of `child`'s chain (null for none).
  void SetChildPtr(CAttachment* child);
  // Links this part directly after `elder` (nothing for null), under `elder`'s parent.
  void InsertSiblingPtr(CAttachment* elder);
  // Clears the parent and sibling links; the part keeps its children.
  void ZeroFamilyPtrs();
  // Clears all four links.
  void IsolateAttachment();
  // The younger sibling, else the nearest younger sibling of an ancestor (GetLastParent).
  CAttachment* GetNextSibling();
  // Takes the part out of its parent's and siblings' links; its own links stay as they were.
  void UnlinkFromFamily();
  // Whether `part` may be linked here, taking it out of the tree it hangs in first: a part never hangs in two
  // trees. A message's head stays its message's, and no part goes into its own subtree (nor a free chain into a
  // subtree of its own parts).
  // Returns the part, or the eldest of its free chain, that is to be linked; null when refused.
  CAttachment* TakeForLinking(CAttachment* part);
  // Whether the part hangs in a tree: below a parent, or at a message's top level. Parts linked as siblings of
  // no tree are a free chain (copies made together, parts a plug-in chained), which the linking operations take
  // whole, from its eldest part.
  bool IsInTree() const;
  // Links `chain` (unlinked, with its younger siblings) directly after this part, under this part's parent.
  void LinkChainAfter(CAttachment* chain);
  // The linking step of AddAttachment and InsertAttachment: `chain` right after this part (at a message's top
  // level: into its body), then owned by this part's message.
  void LinkHere(CAttachment* chain, const CFile* storedIn);
  // The copies in this chain of the pieces in `source`'s chain get headers of their own (OwnHeaderFrom).
  void OwnHeadersFrom(const CAttachment& source);
  // AdoptInto's file step: the part's file, then its children's (into `folder` when theirs was the part's folder,
  // else into a new child folder of `folder`), moved out of folders outside `home`; `left` collects the folders
  // they left.
  void TakeFilesInto(const CStringW& folder, const CStringW& home, CMimeLetter2& message,
                     std::vector<CStringW>& left);
  // The agent of a part just linked in starts an empty body text when the part has no content of its own.
  void StartEmptyBody();
  // Moves the part's file into `folder` under a free name; false when it stays where it is.
  bool MoveFileInto(const CStringW& folder, const CStringW& work);
  // Marks this part, its younger siblings and all their descendants to leave their files when destroyed.
  void KeepFilesOnDestruction();
  void RemoveOwnFolder();
  // A copy's parts belong to no message; their child folders are still removed only below `partFolder`, the
  // part folder of the message the copy was taken from.
  void LeaveMessage(const CStringW& partFolder);
  bool IsUUTail(std::string_view rest) const;
  // 1 a data line, 0 none; the buffer ends before the line (-1) or inside it with nothing against it (2).
  static int IsUUDataLineAfter(LONG pos, const CBufferEx<char>& buf);
  static bool IsPlausibleUUName(const CBufferEx<char>& name);
  CStringW GeneratedFileName();
  // What ProcessNonMime is asked to do with a block (its `found` on the way in).
  static constexpr int kScanStartsBody = 1;  // the block starts the body
  static constexpr int kScanStartsLine = 2;  // the block's first byte starts a line
  static constexpr int kScanForBegin = 4;    // "begin" lines are looked for (a body without MIME structure)
  // Writing helpers (AttachmentWrite.cpp).
  // Changed in memory: children taken out, made after loading, inserts, a new boundary (IsFileRewritten asks
  // the file system).
  bool IsSelfChangedInMemory();
  bool IsHiddenFromStoredBytes() const;
  bool IsFileRewritten();
  CAttachment* FirstWrittenChild();
  CAttachment* AttachedMessageHead();
  void MarkParentChanged();
  void WriteChangedBody(CBufferEx<char>& out);
  void PrepareChangedLeaf();

  CStringW m_FullPath;
  CStringW m_Path;
  CStringW m_DeclaredName;
  CStringW m_ActualName;
  CStringW m_DeclaredExt;
  CStringW m_ActualExt;
  BOOL m_bInNestedMessage = FALSE;
  BOOL m_bMessageType = FALSE;
  DWORD m_TypeFlags = 0;
  std::unique_ptr<CMIMEContentAgent> m_pHandler;
  CBufferEx<wchar_t> m_AttBanner;
  CBufferEx<wchar_t> m_AttFooter;
  std::unique_ptr<CPropertyDataStore> m_pDataStore;
  AttachmentOffsets m_AttOffsets;
  CTime m_LastModified;
  BOOL m_bNoDecomposition = FALSE;
  int m_LevelDepth = 0;
  CAttachment* m_pParent = nullptr;
  CAttachment* m_pChild = nullptr;
  CAttachment* m_pESibling = nullptr;
  CAttachment* m_pYSibling = nullptr;
  CStringW m_ClassifyType;
  bool m_bUUSplitDone = false;  // the body text stopped at a uuencode block
  bool m_bDepthLogged = false;  // the depth limit was traced and logged for the part (once, whoever met it)
  bool m_bKeepFiles = false;    // destroyed with its message: the files stay on disk
  // Shared by a part and its copies: the file stays while another holder lives.
  mutable std::shared_ptr<const bool> m_pFileShare;
  // A child was removed, added or moved since the part was read, or the part was given a new boundary: rebuilt.
  bool m_bChildrenChanged = false;
  bool m_bNoneStored = false;  // the open file was made new here and no attributes were stored on it yet
  bool m_bIdle = false;        // the file was closed once the part was made; the next use reopens it
  CStringW m_OriginFolder;  // a copy's: the part folder of the message it was taken from (RemoveOwnFolder)
  bool m_bOwnsYoungerSiblings = false;  // a copy not linked anywhere: the sibling copies made with it are its own
  bool m_bCallersFile = false;  // made over a file its caller named; not yet taken into a message's part folder
  CBufferEx<char> m_MessagePreamble;  // an attached message's text between its header and first delimiter line
};
