// One stored message opened from its file: the envelope lines the receive service wrote in front (CHalskHeader),
// the RFC 822 header (CHeader), and the body, demimed on the first GetAttachmentHead into a tree of CAttachment
// parts whose decoded contents lie as files in the message's own part folder. The object owns its header parser,
// its property store and its part tree; the part folder and its files stay on disk when it is destroyed.
//
// Paths use '/' on disk. All names that come from mail stay inside the part folder.
#pragma once

#include <memory>

#include "family/bytebuf/BufferEx.h"
#include "family/headerdocreader/CKYRHeaderParser.h"
#include "mimeletter/CDecompRAR.h"
#include "mimeletter/CFileMsg.h"
#include "mimeletter/CHalskHeader.h"
#include "mimeletter/CHeader.h"
#include "mimeletter/IAMMimeLetter.h"
#include "platform/afx/AfxMap.h"

class CAttachment;
class CClassifyHelper;
class CDecomp;
class CDecompRAR;
class IArchiveEngine;
class CMimeLetterData;
class CPropertyDataStore;
class ILog;
class IPropertyDataSource;
namespace mimeletter {
class DecompBudget;
}

class CMimeLetter2 : public CFileMsg, public CHalskHeader, public CHeader, public IAMMimeLetter {
  friend class CAttachment;
  friend class CAttHeader;

 public:
  enum Action { ActionNone = 0 };

  // Opens a message file; throws CFileException when it cannot be opened.
  CMimeLetter2(const CStringW& fileName, const CStringW& workDir, ILog* log, int absorb, int basicDepth);
  explicit CMimeLetter2(const CMimeLetterData& data);
  // An empty new message without a file, with a "Date" of now.
  explicit CMimeLetter2(const wchar_t* workDir);
  CMimeLetter2(const CMimeLetter2&) = delete;
  CMimeLetter2& operator=(const CMimeLetter2&) = delete;
  ~CMimeLetter2() override;

  // IAMMimeLetter
  CFile* GetCFile() override { return this; }
  DWORD GetMessageSize() const override { return m_dwMessageSize; }
  DWORD GetFileSize() const override { return m_dwFileSize; }
  IAttachment* GetAttachmentHead() override;
  IAttachment* DeleteAttachment(IAttachment* part) override;
  // Inserts a copy of the part's file as a plain body part right after the head.
  void InsertBody(IAttachment* source) override;
  LPCWSTR GetAttachDir() const override { return m_AttachDir.GetString(); }
  CStringW GetWorkDir() const override { return m_WorkDir; }
  // The work and part folders without a copy, for the model's own path making.
  const CStringW& WorkFolder() const { return m_WorkDir; }
  const CStringW& PartFolder() const { return m_AttachDir; }
  void MoveAttachments(IAttachment* parent, CPtrArray& parts) override;
  void GraftAttachments(IAttachment& target) override;
  void OpenAllAttachments() override;
  void CloseAllAttachments() override;
  void StoreAllAttachmentStatusData() override;
  void CheckAllAttachmentsForModification() override;
  int GetMimeLetterType() const override { return 2; }
  BOOL IsNestedMessage() const override { return m_bNested; }
  CBufferEx<char> GetSubject() override { return CHeader::GetSubject(); }
  CBufferEx<wchar_t> GetDecodedSubjectForDisplay() override { return CHeader::GetDecodedSubjectForDisplay(); }
  int NumRecips() override { return CHalskHeader::NumRecips(); }
  IDataStore* GetDataStore() override;
  void SetEnabledRules(int rules) override { m_nEnabledRules = rules; }
  int GetEnabledRules() const override { return m_nEnabledRules; }

  virtual void SetAttachmentDir(const CStringW& folder) { m_AttachDir = folder; }
  virtual Action GetAction() const { return m_Action; }
  virtual void SetQueueName(const CStringW& name) { m_QueueName = name; }
  virtual CStringW GetQueueName() const { return m_QueueName; }

  // Banners and footers (MimeLetterBody.cpp): placed in the body text parts when the message is written; a
  // message without a body text part gets one first (a multipart/alternative plain and HTML body).
  virtual void SetBanner(CBufferEx<wchar_t> text);
  virtual void SetFooter(CBufferEx<wchar_t> text);
  virtual void SetHTMLBanner(CBufferEx<wchar_t> text);
  virtual void SetHTMLFooter(CBufferEx<wchar_t> text);
  // The message keeps no rule name (the placeholder expansion has its own): nothing changes.
  virtual void SetRuleName(const CStringW& /*name*/) {}
  virtual void SetAction(Action action) { m_Action = action; }
  // Makes the message multipart/mixed with `body` (a new empty body when null) as its first body part.
  void AddBody(CAttachment* body);
  // An empty plain-and-HTML multipart/alternative body over new files in `folder`, not yet linked.
  CAttachment* CreateBodyAttachment(const CStringW& folder);

  // Appends the part (and its younger siblings) at the end of the body: at the top level, or, when the body is the
  // message's own multipart part, as its last children, so that it goes out before the closing delimiter line.
  CMimeLetter2& operator+=(CAttachment& part);
  BOOL HasBody();
  int BodyIsProcessed() const { return m_bAbsorbed; }
  int GetThreadId() const { return m_nThreadId; }
  int GetBasicDepth() const { return m_nBasicDepth; }
  void SetNestedFlag(int nested) { m_bNested = nested; }
  int GetHeadDelSize();
  DWORD GetBodyOffset() const { return m_dwHeaderLength; }
  void DetachHeaderParser();
  CKYRHeaderParser* GetHeaderParser() const { return m_pHeaderParser; }
  CBufferEx<char>& GetAttachComments() { return m_Comments; }
  // The body begins with its first delimiter line, whose line break is the header's blank line.
  bool HeaderSharesLineBreak() const { return m_bHeaderSharesLineBreak; }
  CBufferEx<wchar_t> GetBanner() const { return m_Banner; }
  CBufferEx<wchar_t> GetFooter() const { return m_Footer; }
  CBufferEx<wchar_t> GetHTMLBanner() const { return m_HTMLBanner; }
  CBufferEx<wchar_t> GetHTMLFooter() const { return m_HTMLFooter; }
  // The identifier in "X-KYR-MessageID" (36 characters); for a message without one a new GUID each call,
  // which is not stored: the message stays as it was.
  void GetMessageGUID(CStringW& out);
  CAttachment* GetHeadPart() const { return m_pHead; }
  // Offsets of a second copy are not kept by the message: nothing changes.
  void SetSecondaryOffsets(IAttachment* /*part*/, int /*offset*/) {}
  // Whether the part tree is being made now: the part files written meanwhile are read back through their
  // own handles only, so they may keep their content in memory (CFileMsg's mirror) until it is made.
  bool IsDemiming() const { return m_bDemiming; }
  ILog* GetLog() const { return m_pLog; }
  CStringW GetMessageFileName() const;
  // The count $C shows; 0 from construction, as no operation of the model changes it.
  int GetDollarCounter() const { return m_nDollarCounter; }

  // The message's archive engines, made on first use: the general one, and the RAR one (null while decompression
  // is switched off in the installation's settings).
  CDecomp* GetDecompCP5();
  CDecompRAR* GetDecompRAR();
  // One engine shared between messages: the message's own engine (if it made one) is deleted, and the one given
  // is used from now on but never deleted here. After null the message makes its own again when it needs one.
  // Ownership: an engine set from outside stays its owner's, who may free it whenever no call of this message
  // is using it, also before the message goes; the message uses it only inside its own calls and never touches
  // it afterwards, not even when destroyed. The message's budget is lent to an engine only for the length of one
  // extraction (set before it, taken back after it), so no engine holds a pointer into a message between calls.
  void SetDecompCP5(CDecomp* engine);
  void SetDecompRAR(CDecompRAR* engine);
  // Whether the engine in use was made (and is deleted) by the message.
  bool OwnsDecompCP5() const { return m_pDecomp != nullptr && m_pDecomp == m_pOwnedDecomp.get(); }
  bool OwnsDecompRAR() const { return m_pDecompRAR != nullptr && m_bOwnsDecompRAR; }
  // The decomposition budget of the message (made from the installation's settings on first use), shared with
  // the messages nested in it: a nested message is handed its parent's before it is demimed.
  std::shared_ptr<mimeletter::DecompBudget> GetDecompBudget();
  void SetDecompBudget(std::shared_ptr<mimeletter::DecompBudget> budget) { m_pBudget = std::move(budget); }
  // The classifier connection the message's text parts share, made on first use (one classifier object, its
  // engine and table set up once a message instead of once a part). A failed connection is tried again by the
  // next part.
  CClassifyHelper* GetPartClassifier();
  // A part file that could not be opened (no descriptor or room left): the first such failure is kept, and
  // demiming ends with it thrown as CZmlException once the tree made so far belongs to the message.
  void NotePartFailure(const CStringW& text) {
    if (m_PartFailure.IsEmpty()) m_PartFailure = text;
  }
  const CStringW& PartFailure() const { return m_PartFailure; }

  BOOL RegisterDataSource(const wchar_t* key, IPropertyDataSource* source);
  BOOL UnregisterDataSource(const wchar_t* key, IPropertyDataSource* source);
  IPropertyDataSource* GetDataSource(const wchar_t* key) const;

  // `messageId` is a full id of the library's message table (generated/MimeLetter_messages.h).
  void LogMessage(UINT category, UINT severity, UINT messageId, ...);
  void LogAMessage(UINT category, UINT severity, UINT messageId, va_list args);

  // The next delimiter line of `boundary` in `text` at or after `start` (see the .cpp); -1 when none or when it
  // may run past the end of the text. `length` becomes the delimiter's length as matched. With `moreFollows` the
  // text is a window on longer data: a delimiter line that reaches its end is left for the next window.
  static int FindBoundary(const CBufferEx<char>& text, const CBufferEx<char>& boundary, int& length,
                          CMimeLetter2* message, LONG start);
  static int FindBoundary(std::string_view text, const CBufferEx<char>& boundary, int& length, CMimeLetter2* message,
                          LONG start, bool moreFollows = false);
  // Bytes a window on longer data reaches past the delimiter it may hold, so that the delimiter's line is seen
  // to its end (a line may have 998 characters): blanks running further make the line body text.
  static constexpr int kDelimiterLineRoom = 1000;
  static int GetDelimeterLength(const CBufferEx<char>& text, int position);
  // Whether a whole delimiter line of `bare` (the delimiter without its line break: "--" and the boundary) starts
  // at `pos`: blanks and a line break, or the end of the text, follow it, or "--" (the closing one) and then the
  // same. A line that only begins with it ("--Bx" or "--B-- x" for the boundary "B") is body text.
  static bool IsDelimiterLineAt(std::string_view text, size_t pos, std::string_view bare);
  // A path in `folder` that nothing uses yet, built from name and extension (see the .cpp); the file itself is
  // reserved (created empty) so that no other process or thread gets the same name.
  static CStringW CreatePathString(const CStringW& folder, const CStringW& subFolder, const CStringW& third,
                                   const CStringW& name, const CStringW& extension, int unique);
  // The same for a unique file directly in `folder`, the reserved file left open for reading and writing in `fd`
  // (the caller's to close); -1 when the name was left to the caller's own create, which then reports why.
  static CStringW CreatePathFile(const CStringW& folder, const CStringW& third, const CStringW& name,
                                 const CStringW& extension, int& fd);
  static BOOL isLegalChar(const CStringW& text);
  // Creates the folder, or takes it when it exists. A name the file system refuses (errors 123, 267, 5) is
  // replaced by a unique-number folder under `retryBase`, at most 100 times; a missing parent is made once when
  // `makeParents` is set. Any other failure throws CZmlException "Cannot create directory " and the path.
  // `made`, when given, tells whether the folder is new (false when it was there already).
  static CStringW MakeFolder(CStringW path, const CStringW& retryBase, const CStringW& third, bool makeParents,
                             bool* made = nullptr);
  // A new folder for a part's children in `parent`, never an existing one, under a short name of its own
  // ("<n>.dir", n from `counter`, which counts on): the part's name stays in the model and out of the path, so
  // nesting is not cut short by long names. A path too long is moved below the first folder behind `third`, as
  // CreatePathString moves it; CZmlException when no folder can be made. Returned without a trailing '/'.
  static CStringW MakeChildFolder(const CStringW& parent, const CStringW& third, int& counter);
  // The same with the message's own counter and its work folder as `third`.
  CStringW MakeChildFolder(const CStringW& parent) { return MakeChildFolder(parent, m_WorkDir, m_nChildFolders); }

 protected:
  int ParseComments(CBufferEx<char>& preamble);
  // Whether the Content-Type is multipart/alternative with parameters (the bare 21-character type is not).
  bool IsAlternativeBody();
  // Whether the header ended with a CR LF blank line.
  bool EndsWithBlankLine();
  // Makes the head part: the preamble read and the header pseudo-part built; false (no head) when it is not valid.
  bool MakeHead();
  // The alternative body of a multipart/alternative message, linked after `last` when valid.
  bool LinkAlternativeBody(CAttachment*& last);
  // The part made of what follows the alternative body, linked after `last` as an extended copy.
  void LinkRestAfterAlternative(std::unique_ptr<CAttachment> rest, CAttachment*& last);
  BOOL CreateAttachList(CStringW folder);
  void StripAttachmentDetails();
  void CleanUpDictionaryResults(IAttachment* part);

 private:
  static CStringW MakePath(const CStringW& folder, const CStringW& subFolder, const CStringW& third,
                           const CStringW& name, const CStringW& extension, int unique, int* keep);
  void InitMembers();
  bool CanTakeBody();
  void Init(const CStringW& fileName, const CStringW& workDir, ILog* log, int absorb);
  void ReadHeader();
  void ReadSubjectCharset();
  CStringW MakePartFolder();
  // Whether `part` is the message's own multipart body (no header of its own) that appended parts go into; a
  // multipart body kept whole for want of a delimiter line is not one (its text would be lost).
  static bool IsOwnMultipartBody(CAttachment& part);
  // Links `chain` (a free part and its younger siblings) at the top level after `after`: into the message's own
  // multipart body when it has one, else beside the body, which becomes multipart/mixed when it is not yet (a
  // single body, an alternative or signed one, or none left).
  void LinkAtTopLevel(CAttachment& after, CAttachment& chain);
  // Links `chain` (a part and its younger siblings) as the last children of `body`, before a raw rest of it.
  static void AppendIntoBody(CAttachment& body, CAttachment& chain);
  // Whether a top-level part after `head` is a piece of the body as the message was read (its header the message's).
  static bool HasBodyAsRead(CAttachment& head);
  // Makes the message multipart/mixed under a placeholder boundary, each piece of the body it was read with (after
  // `head`) a part of its own.
  void MakeBodyMixed(CAttachment& head);
  void SetBadHeader();
  IAttachment* Demime();
  // Drops the mirrors of the message file and of every part file from `first` on (siblings and children).
  void DropMirrors(CAttachment* first);
  // Takes the open descriptors of the parts from `first` on (and of their children) for closing at once.
  static void ReleaseFiles(CAttachment* first, std::vector<int>& fds);

  CStringW m_WorkDir;
  int m_nDollarCounter = 0;
  CMapStringToPtr m_DataSources;
  ILog* m_pLog = nullptr;
  int m_nHeadDelSize = 0;
  CBufferEx<wchar_t> m_Banner;
  CBufferEx<wchar_t> m_Footer;
  CBufferEx<wchar_t> m_HTMLBanner;
  CBufferEx<wchar_t> m_HTMLFooter;
  DWORD m_dwMessageSize = 0;
  DWORD m_dwFileSize = 0;
  DWORD m_dwHeaderLength = 0;
  BOOL m_bAbsorbed = FALSE;
  CStringW m_AttachDir;
  CBufferEx<char> m_Comments;
  CAttachment* m_pHead = nullptr;
  std::unique_ptr<CPropertyDataStore> m_pDataStore;
  BOOL m_bNested = FALSE;
  CKYRHeaderParser* m_pHeaderParser = nullptr;
  CStringW m_QueueName;
  Action m_Action = ActionNone;
  int m_nBasicDepth = 0;
  int m_nThreadId = 1;
  int m_nEnabledRules = 0;
  std::unique_ptr<CDecomp> m_pOwnedDecomp;  // the general engine the message made
  CDecomp* m_pDecomp = nullptr;             // the one in use: its own, or one set from outside
  std::unique_ptr<CDecompRAR> m_pOwnedDecompRAR;  // the RAR engine the message made
  CDecompRAR* m_pDecompRAR = nullptr;              // the one in use: its own, or one set from outside
  bool m_bOwnsDecompRAR = false;
  std::shared_ptr<mimeletter::DecompBudget> m_pBudget;
  CStringW m_PartFailure;
  bool m_bDemiming = false;
  bool m_bHeaderSharesLineBreak = false;
  std::unique_ptr<CClassifyHelper> m_pClassifier;
  int m_nChildFolders = 0;  // child folders named so far (MakeChildFolder)
};
