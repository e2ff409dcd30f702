// The body text agents' base; see CTextMimeContent.h.
#include "mimeletter/CTextMimeContent.h"

#include "family/bytebuf/TextConvert.h"
#include "family/kyr/FerrinFile.h"
#include "family/qelplatform/CharacterEncoding.h"
#include "family/qelplatform/Tracer.h"
#include "family/textcodec/CharsetConvert.h"
#include "family/textcodec/CharsetEncodedDataArray.h"
#include "mimeletter/CAttachment.h"
#include "mimeletter/CClassifyHelper.h"
#include "mimeletter/CMimeLetter2.h"
#include "mimeletter/CPropertyDataStore.h"
#include "mimeletter/ParameterName.h"
#include "platform/win/WinFile.h"

IMPLEMENT_DYNAMIC(CTextMimeContent, CMIMEContentAgent)

CTextMimeContent::CTextMimeContent() = default;
CTextMimeContent::CTextMimeContent(CAttachment* part) : CMIMEContentAgent(part) {}
CTextMimeContent::~CTextMimeContent() = default;

// Every block, final or not, is fed into the body text, so the text builds up across calls.
// Without a codec nothing is decoded: `result` is 1 and an empty buffer is passed on. Returns true
// only for flag 0, the one case in which the callers go on to produce text.
bool CTextMimeContent::TakeBlock(std::string_view in, LONG& state, int flag, int& result) {
  CBufferEx<char> decoded;
  result = m_pCodec ? m_pCodec->TransferDecodeView(in, decoded, state, flag) : 1;
  BodyText().Take(std::move(decoded), m_Charset, flag);
  return flag == 0;
}

// On false `text` is left untouched, and the caller removes whatever it put in front.
bool CTextMimeContent::Accumulate(CBufferEx<char>& in, CBufferEx<char>& text, LONG& state, int flag, int& result) {
  if (!TakeBlock(in.View(), state, flag, result)) return false;
  m_pBodyText->GetDecodedTextUTF8(text);
  ClassifyDecodedText();
  return true;
}

CTextMimeContent::BlockText CTextMimeContent::AccumulateBlock(std::string_view in, CBufferEx<char>& text, int start,
                                                              LONG& state, int flag) {
  BlockText block;
  block.complete = TakeBlock(in, state, flag, block.result);
  // An incomplete block cuts `text` back to `start`, removing anything the caller appended after
  // that point, such as CTextHTML's byte-order mark.
  if (!block.complete) {
    text.Truncate(start);
    return block;
  }
  // A body that stays in memory stays there through its classification: the view holds.
  block.viewed = m_pBodyText->DecodedTextView(block.view, &block.ascii);
  // When a view is available, `text` is not filled and the caller reads block.view instead.
  if (!block.viewed) m_pBodyText->GetDecodedTextUTF8(text);
  ClassifyDecodedText();
  return block;
}

// Runs only for a part that is not of body-text type and whose handler is this agent; body-text
// parts are not classified here.
void CTextMimeContent::ClassifyDecodedText() {
  // A second agent of the part (the copy in the subject's charset) leaves classification to the part's own.
  if (m_ParentAttachment == nullptr || m_ParentAttachment->IsType(attflag::kBodyText) ||
      m_ParentAttachment->GetHandler() != this) {
    return;
  }
  CCharsetEncodedDataArray* array = m_pBodyText->GetEncodedDataArray();
  if (array == nullptr || array->GetPString() == nullptr) return;
  // The classifier reads a file, so the decoded data is first written out to the archive file
  // whose name is then passed on.
  array->PushBodyDataToDisk();
  ClassifyDecodedTemp(array->GetPString()->GetEncodedArchiveFilename());
}

// Null when the agent has no part or the part has no message; Classify receives that null as it
// is.
CClassifyHelper* CTextMimeContent::SharedClassifier() const {
  CMimeLetter2* message = m_ParentAttachment != nullptr ? m_ParentAttachment->GetMimeLetterPtr() : nullptr;
  return message != nullptr ? message->GetPartClassifier() : nullptr;
}

CStringW CTextMimeContent::PartMimeType() const {
  if (m_ParentAttachment == nullptr) return CStringW();
  const CBufferEx<char>& value = m_ParentAttachment->GetContentField();
  return CStringW(A2WEX(value).GetData());
}

// For the classification, the temp file is moved to a name carrying the part file's extension,
// then moved back, so the stored DecodedTempFilename names the file under its original name. If no
// name is made or the move fails, the temp file is classified under its own name.
int CTextMimeContent::ClassifyDecodedTemp(const CStringW& tempFile) {
  if (tempFile.IsEmpty() || (m_ParentAttachment != nullptr && m_ParentAttachment->IsType(attflag::kBodyText))) return 0;
  CStringW name = MakeDecodedTempName(tempFile);
  const bool moved = !name.IsEmpty() && FerrinMoveFile(tempFile.GetString(), name.GetString());
  if (!moved) name = tempFile;
  DWORD method = 0;
  const CStringW type = m_Classifier.Classify(name, PartMimeType(), &method, SharedClassifier());
  if (moved) FerrinMoveFile(name.GetString(), tempFile.GetString());
  IDataStore* store = m_ParentAttachment != nullptr ? m_ParentAttachment->GetDataStore() : nullptr;
  // Without a store the computed type is dropped, yet 1 is still returned.
  if (store == nullptr) {
    Tracer::Assert("pAttDatastore", "TextMimeContent", __LINE__);
    return 1;
  }
  store->SetData(L"DecodedTempClassifyType", type.GetString());
  store->SetData(L"DecodedTempClassifyMethod", static_cast<int>(method));
  store->SetData(L"DecodedTempFilename", tempFile.GetString());
  return 1;
}

// The temp file's folder and base name are joined with the part file's extension, so the
// classifier sees the extension the part carries; the result goes through FerrinChangeFileIfExist.
CStringW CTextMimeContent::MakeDecodedTempName(const CStringW& tempFile) {
  if (tempFile.IsEmpty()) return CStringW();
  const CStringW partFile = m_ParentAttachment != nullptr ? m_ParentAttachment->GetFullPath() : CStringW();
  if (partFile.IsEmpty()) Tracer::Assert("szAttFilename.IsEmpty() == FALSE", "TextMimeContent", __LINE__);
  std::wstring folder, base, extension, partFolder, partBase, partExtension;
  FerrinSplitFile(tempFile.GetString(), folder, base, extension);
  FerrinSplitFile(partFile.GetString(), partFolder, partBase, partExtension);
  return CStringW(FerrinChangeFileIfExist((folder + base + partExtension).c_str(), false));
}

// Returns 1 when the decoded temp file should replace the part's file, -1 when only its type and
// method should be taken, and 0 when the part's own result stands. Example: decoded "pdf" by
// method 2 against part "txt" gives 1, and by method 1 gives -1; against part "zip" found by
// method 8, only decoded method 4 gives 1.
int CTextMimeContent::IsBetterDecodedType(const CStringW& decodedType, const CStringW& partType, DWORD decodedMethod,
                                          DWORD partMethod) {
  auto is = [](const CStringW& type, const wchar_t* name) { return type.CompareNoCase(name) == 0; };
  // A decoded result that is empty, unknown or plain text never wins, whatever the part says.
  if (decodedType.IsEmpty() || is(decodedType, L"unknown") || is(decodedType, L"txt") || is(decodedType, L"text")) {
    return 0;
  }
  // A part without a usable type loses to any real decoded type, whichever method found it.
  if (partType.IsEmpty() || is(partType, L"unknown")) return 1;
  if (decodedMethod == 16) return 0;
  const int byExtension = decodedMethod == 1 ? -1 : 1;
  if (is(partType, L"txt") || is(partType, L"text")) return byExtension;
  switch (partMethod) {
    case 4:
      return 0;
    case 8:
      return decodedMethod == 4 ? 1 : 0;
    case 16:
      return byExtension;
    default:
      return decodedMethod != 1 ? 1 : 0;
  }
}

// Reads the decoded-temp result that ClassifyDecodedTemp stored on the part; when nothing was
// stored, the decoded type is empty and the part's own classification stands.
int CTextMimeContent::ClassifyPart() {
  CAttachment* part = m_ParentAttachment;
  if (part == nullptr) {
    Tracer::Assert("m_ParentAttachment", "TextMimeContent", __LINE__);
    return 0;
  }
  IDataStore* store = part->GetDataStore();
  if (store == nullptr) Tracer::Assert("pAttDatastore", "TextMimeContent", __LINE__);
  CStringW decodedType;
  int decodedMethod = 0;
  ReadDataStoreString(store, L"DecodedTempClassifyType", decodedType, CStringW());
  ReadDataStoreInt(store, L"DecodedTempClassifyMethod", decodedMethod, 0);
  const CStringW& file = part->FullPath();
  if (file.IsEmpty()) Tracer::Assert("!szAttFilename.IsEmpty()", "TextMimeContent", __LINE__);
  DWORD partMethod = 0;
  CStringW partType;
  // A message whose classifier cannot be reached answers nothing: its parts skip building the question.
  CClassifyHelper* shared = SharedClassifier();
  // When the shared classifier exists but Connect fails, partType stays empty, so any real decoded
  // type is judged better and the decoded file is adopted.
  if (shared == nullptr || shared->Connect()) partType = m_Classifier.Classify(file, PartMimeType(), &partMethod, shared);
  int result = 0;
  switch (IsBetterDecodedType(decodedType, partType, static_cast<DWORD>(decodedMethod), partMethod)) {
    case 1:
      // A failed adoption breaks out before taking the decoded type, so the part keeps its own
      // type, its file and a result of 0. A successful one falls through and takes the decoded
      // type and method too.
      if (!AdoptDecodedFile(file)) break;
      result = 1;
      [[fallthrough]];
    case -1:
      partType = decodedType;
      partMethod = static_cast<DWORD>(decodedMethod);
      break;
    default:
      break;
  }
  // The chosen type and method are written whichever case was taken.
  if (store != nullptr) {
    store->SetData(L"CLASSIFY_TYPE", partType.GetString());
    store->SetData(L"AttClassifyMethod", static_cast<int>(partMethod));
  }
  return result;
}

// The decoded file comes from DecodedTempFilename, or failing that from the body's archive file.
// The part's file is moved aside to a backup name, the decoded file is copied into its place and
// the backup is deleted. When the copy fails, the backup is moved back so the part keeps its old
// content.
bool CTextMimeContent::AdoptDecodedFile(const CStringW& file) {
  CStringW decodedFile;
  ReadDataStoreString(m_ParentAttachment->GetDataStore(), L"DecodedTempFilename", decodedFile, CStringW());
  if (decodedFile.IsEmpty()) {
    Tracer::Assert("0", "TextMimeContent", __LINE__);
    CCharsetEncodedDataArray* array = m_pBodyText ? m_pBodyText->GetEncodedDataArray() : nullptr;
    if (!m_pBodyText) Tracer::Assert("m_pBodyText", "TextMimeContent", __LINE__);
    if (array != nullptr && array->GetPString() != nullptr) {
      decodedFile = array->GetPString()->GetEncodedArchiveFilename();
    }
  }
  if (decodedFile.IsEmpty()) return false;
  const std::wstring backup = FerrinChangeFileIfExist(file.GetString(), false);
  if (!backup.empty() && FerrinMoveFile(file.GetString(), backup.c_str())) {
    if (FerrinCopyFile(decodedFile.GetString(), file.GetString())) {
      DeleteFileW(backup.c_str());
      return true;
    }
    FerrinMoveFile(backup.c_str(), file.GetString());
    return false;
  }
  // The part's file could not be moved aside: it is replaced in place, or kept when it cannot go.
  if (!DeleteFileW(file.GetString())) return false;
  return FerrinCopyFile(decodedFile.GetString(), file.GetString()) != FALSE;
}

CBufferEx<char> CTextMimeContent::BodyBytesForEncoding() {
  // An unmodified body is taken from the encoded text held in memory; one that a plug-in changed
  // on disk is read from the part's file instead.
  if (m_modifiedOnDisk == 0) return m_pBodyText ? m_pBodyText->GetEncodedText() : CBufferEx<char>();
  CBufferEx<char> bytes;
  CAttachment* part = m_ParentAttachment;
  if (part == nullptr) return bytes;
  // An open handle is closed first, so the file is opened afresh with shareDenyNone.
  if (part->m_hFile != CFile::hFileNull) part->Close();
  if (!part->Open(part->GetFullPath().GetString(), CFile::modeReadWrite | CFile::shareDenyNone)) return bytes;
  CFileStatus status;
  // A failed open, a failed status or an empty file each give an empty buffer.
  if (!part->GetStatus(status) || status.m_size <= 0) return bytes;
  const int length = static_cast<int>(status.m_size);
  const UINT got = part->Read(bytes.GetBufferSetLength(length), static_cast<UINT>(length));
  // ReleaseBuffer with the count read shrinks the buffer when Read returns fewer bytes than the
  // status reported.
  bytes.ReleaseBuffer(static_cast<int>(got));
  if (StartsWithUtf8Mark(bytes)) bytes.Delete(0, static_cast<int>(CharacterEncoding::UTF8ByteOrderMarkLen));
  return bytes;
}

void CTextMimeContent::ConvertInserts(const CBufferEx<wchar_t>& banner, const CBufferEx<wchar_t>& footer,
                                      CBufferEx<char>& bannerOut, CBufferEx<char>& footerOut) {
  CCharsetEncodedDataArray* array = m_pBodyText ? m_pBodyText->GetEncodedDataArray() : nullptr;
  CCharsetEncodedDataArray seed;
  // When the body has no array of its own, a temporary one set up with m_Charset supplies the
  // charset, so the inserts are still converted.
  if (array == nullptr) {
    seed.Init(CBufferEx<char>(), m_Charset, false);
    array = &seed;
  }
  // The texts in the body's charset, as the body's own array would encode them (without keeping them).
  const CBufferEx<char> charset = array->GetCharset();
  // Empty texts are skipped; converted bytes are appended to whatever the output buffers already
  // hold.
  for (const auto& [text, converted] : {std::pair{&banner, &bannerOut}, std::pair{&footer, &footerOut}}) {
    if (text->IsEmpty()) continue;
    const std::string bytes = textcodec::WideToBytes(text->View(), charset.View());
    converted->Append(bytes.data(), static_cast<int>(bytes.size()));
  }
}

// Expects m_pBodyText to be set; PrepareCharset tests it before calling here.
bool CTextMimeContent::InsertsNeedUTF8(const wchar_t* banner, const wchar_t* footer) {
  CCharsetEncodedDataArray* array = m_pBodyText->GetEncodedDataArray();
  if (array == nullptr) return false;
  if (m_modifiedOnDisk != 0) {
    // The file holds what the plug-in wrote, as UTF-8: the text kept from the message is no longer the body.
    array->Delete();
    return true;
  }
  int kind = CCharsetEncodedDataArray::kKindUnknown;
  // The banner is tested first, and the footer only when the banner needs no change; `kind` is
  // shared by both tests.
  if (array->TestRequiresCharsetModification(banner, kind)) return true;
  return array->TestRequiresCharsetModification(footer, kind) != FALSE;
}

// A 7bit (or unlabelled, so 7bit) body that became UTF-8 holds 8-bit bytes: it goes out quoted-printable.
void CTextMimeContent::SwitchToQuotedPrintableIfSevenBit() {
  // Example: an empty or "7bit" encoding becomes "quoted-printable" on both the agent and the
  // part, while "base64" or "8bit" is left alone.
  if (!m_Encoding.IsEmpty() && m_Encoding != "7bit") return;
  m_Encoding = "quoted-printable";
  SetEncoding(m_Encoding);
  if (m_ParentAttachment != nullptr) m_ParentAttachment->SetContentEncod("quoted-printable");
}

void CTextMimeContent::PrepareCharset(const wchar_t* banner, const wchar_t* footer, CBufferEx<char>* contentType,
                                      const char* typeName, const char* fullClause) {
  // Nothing changes unless there is body text and either an insert or a body modified on disk, and
  // even then only when InsertsNeedUTF8 says so.
  if (!m_pBodyText) return;
  const bool noInserts = (banner == nullptr || *banner == L'\0') && (footer == nullptr || *footer == L'\0');
  if (noInserts && m_modifiedOnDisk == 0) return;
  if (!InsertsNeedUTF8(banner, footer)) return;
  CCharsetEncodedDataArray* array = m_pBodyText->GetEncodedDataArray();
  array->ChangeToUTF8Encoding();
  // m_Charset is read back after the switch, so the agent, the part and the Content-Type all name
  // the array's new charset.
  m_Charset = array->GetCharset();
  if (m_ParentAttachment != nullptr) m_ParentAttachment->SetCharset(m_Charset.GetData());
  SwitchToQuotedPrintableIfSevenBit();
  if (contentType != nullptr) RewriteCharsetParameter(*contentType, m_Charset, typeName, fullClause);
}

namespace {
bool IsBlankOrBreak(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Where the charset parameter's name starts in the lower-cased value, or the value's length.
int FindCharsetParameter(const CBufferEx<char>& lower) {
  const size_t at = mimeletter::FindParameterName(lower.View(), 0, "charset");
  return at == std::string_view::npos ? lower.GetLength() : static_cast<int>(at);
}

// The next ";" at or after `from` that is not inside a quoted string, or the value's length.
int NextParameterEnd(const CBufferEx<char>& value, int from) {
  bool quoted = false;
  for (int i = from; i < value.GetLength(); ++i) {
    const char c = value[i];
    if (quoted && c == '\\') ++i;
    else if (c == '"') quoted = !quoted;
    else if (c == ';' && !quoted) return i;
  }
  return value.GetLength();
}
}  // namespace

// Example with charset utf-8: "text/html; charset=iso-8859-1; format=x" becomes "text/html;
// charset=utf-8; format=x", the old value being cut up to the next ';'. A plain "text/html"
// becomes "text/html;charset=utf-8", a ';' being added because the last non-blank character is not
// one.
void RewriteCharsetParameter(CBufferEx<char>& contentType, const CBufferEx<char>& charset, const char* typeName,
                             const char* fullClause) {
  CBufferEx<char> lower(contentType);
  lower.MakeLower();
  // The short form is used when the lowered value contains `typeName` anywhere; otherwise the full
  // clause supplies the type too, so with CTextHTML's arguments an empty value becomes
  // "text/html;charset=" plus the charset.
  CBufferEx<char> inserted(lower.Find(typeName) >= 0 ? "charset=" : fullClause);
  const int a = FindCharsetParameter(lower);
  const int e = a < contentType.GetLength() ? NextParameterEnd(contentType, a + 1) : a;
  // Blanks and line breaks before the parameter are passed over; a ';' goes in front of the insert
  // only when the character before them is not already one.
  for (int i = a - 1; i >= 0; --i) {
    if (IsBlankOrBreak(contentType[i])) continue;
    if (contentType[i] != ';') inserted.Insert(0, ';');
    break;
  }
  inserted.Append(charset);
  contentType.Delete(a, e - a);
  contentType.Insert(a, inserted);
}

bool StartsWithUtf8Mark(const CBufferEx<char>& text) { return StartsWithUtf8Mark(text.View()); }

bool StartsWithUtf8Mark(std::string_view text) {
  return CharacterEncoding::hasUTF8ByteOrderMark(text.data(), text.size());
}

void AppendUtf8Mark(CBufferEx<char>& out) {
  out.Append(reinterpret_cast<const char*>(CharacterEncoding::UTF8ByteOrderMark),
             static_cast<int>(CharacterEncoding::UTF8ByteOrderMarkLen));
}
