// The message or part header; see CHeader.h.
#include "mimeletter/CHeader.h"

#include "family/bytebuf/TextConvert.h"
#include "family/headerdocreader/CHeaderStringParser.h"
#include "family/qelplatform/Tracer.h"
#include "family/textcodec/TransferEncodedString.h"
#include "mimeletter/HeaderTextEdit.h"

namespace {
constexpr uint32_t kNoOrder = CKYRHeaderParser::kNoOrder;

// Casts the values GetVariable gives: the Subject lookups, of kind 2, are read as subject parsers,
// and the kind 3 lookups are read through Text as character buffers.
CHeaderStringParser* Subject(void* value) { return static_cast<CHeaderStringParser*>(value); }
CBufferEx<char>* Text(void* value) { return static_cast<CBufferEx<char>*>(value); }

// The pieces of a subject, with one empty piece made when it has none.
std::vector<CTransferEncodedString>& PiecesOf(CHeaderStringParser& subject) {
  // Callers take back() of this list, which needs it non-empty; after ClearStrings it may hold no
  // piece, so one default piece is added here.
  auto& pieces = subject.GetEncodedStrings();
  if (pieces.empty()) pieces.emplace_back();
  return pieces;
}
}  // namespace

CHeader::CHeader() : m_pParser(nullptr), m_bOwnsParser(0) {}

CHeader::CHeader(const CBufferEx<wchar_t>& fileName) : CHeader() {
  // The header owns this parser and frees it in its destructor; it is read from the file before
  // the fields are bound.
  SetHeaderParser(new CKYRHeaderParser(1), 1);
  ReadHeaderFile(*m_pParser, fileName.GetData());
  InitialiseHeader();
}

CHeader::~CHeader() {
  if (m_bOwnsParser) delete m_pParser;
}

void CHeader::Serialize(CArchive&) {}

CHeader& CHeader::Equals(CHeader&) { return *this; }

void CHeader::SetHeaderParser(CKYRHeaderParser* parser, int owning) {
  // The old parser is freed only when owned and different from the new pointer, so binding the
  // same parser again keeps it alive.
  if (m_bOwnsParser && m_pParser != nullptr && m_pParser != parser) delete m_pParser;
  m_pParser = parser;
  m_bOwnsParser = owning;
}

bool CHeader::InitialiseHeader() {
  if (m_pParser == nullptr) {
    Tracer::TraceLocation("Fatal Error : Header Parser not intialised");
    return true;
  }
  // The address fields and the resent block share this parser without owning it, so only this
  // object frees it.
  SetMailAddrsParser(m_pParser, 0);
  InitialiseMailAddrs();
  m_resent.SetResentInfoParser(m_pParser, 0);
  m_resent.InitialiseResentInfo();
  std::string_view type;
  // A header without Content-Type returns true with m_contentType and m_attType left as they were;
  // FindText with false gives the first field.
  if (!m_pParser->FindText("Content-Type", false, type)) return true;
  m_contentType = CContField(type);
  m_attType.ParseTypeInfo(type);
  // With two or more Content-Type fields the cache is not primed and the result is false, so the
  // first GetContentType call parses the last field again.
  const bool single = m_pParser->CountFields("Content-Type") == 1;
  if (single) {
    // The first field is the last one too: GetContentType finds it parsed.
    m_contentTypeSource = type;
    m_contentTypeParsed = true;
  }
  return single;
}

CBufferEx<char> CHeader::GetSubject() {
  if (m_pParser == nullptr) return CBufferEx<char>();
  // Only the first Subject value is read; the setters below pass 1 as the third argument and work
  // on every value returned.
  auto values = m_pParser->GetVariable("Subject", 2, 0, kNoOrder);
  return values.empty() ? CBufferEx<char>() : Subject(values.front())->GetTransferString();
}

CBufferEx<wchar_t> CHeader::GetDecodedSubjectForDisplay() {
  if (m_pParser == nullptr) return CBufferEx<wchar_t>();
  auto values = m_pParser->GetVariable("Subject", 2, 0, kNoOrder);
  return values.empty() ? CBufferEx<wchar_t>() : Subject(values.front())->GetDecodedDataAsUnicode();
}

CBufferEx<char> CHeader::GetDecodedSubjectForParsing() {
  if (m_pParser == nullptr) return CBufferEx<char>();
  auto values = m_pParser->GetVariable("Subject", 2, 0, kNoOrder);
  return values.empty() ? CBufferEx<char>() : Subject(values.front())->GetDecodedDataAsUTF8();
}

void CHeader::SetSubject(const wchar_t* text) {
  if (m_pParser == nullptr) return;
  // Each Subject value is emptied, then the text goes into its last piece, which PiecesOf creates
  // when none is left.
  for (void* value : m_pParser->GetVariable("Subject", 2, 1, kNoOrder)) {
    Subject(value)->ClearStrings();
    PiecesOf(*Subject(value)).back().Add(text);
  }
}

void CHeader::RemoveSubject() {
  if (m_pParser == nullptr) return;
  for (void* value : m_pParser->GetVariable("Subject", 2, 1, kNoOrder)) Subject(value)->ClearStrings();
}

void CHeader::AddSubject(const wchar_t* text) {
  if (m_pParser == nullptr) return;
  for (void* value : m_pParser->GetVariable("Subject", 2, 1, kNoOrder)) {
    // A piece of its own: the word written into the last piece's text would be read as that text, literally.
    CTransferEncodedString word;
    // The piece is marked as UTF-8 with the B encoding, whatever the charset of the pieces before
    // it.
    word.Init("", "utf-8", "B");
    word.Add(text);
    PiecesOf(*Subject(value)).push_back(std::move(word));
  }
}

void CHeader::FindReplaceSubject(const wchar_t* find, const wchar_t* replace, const wchar_t* third, bool flag) {
  if (m_pParser == nullptr) return;
  for (void* value : m_pParser->GetVariable("Subject", 2, 1, kNoOrder)) {
    Subject(value)->FindReplace(find, replace, third, flag);
  }
}

// Replaces the boundary parameter's value in place (quoted), keeping the parameters that follow it.
void CHeader::SetBoundary(CBufferEx<char> boundary) {
  // Leading blanks and up to two leading hyphens are removed: "  --abc" becomes "abc", while
  // "---abc" keeps one hyphen as "-abc".
  boundary.TrimLeft();
  for (int i = 0; i < 2 && boundary.GetAt(0) == '-'; ++i) boundary.Delete(0, 1);
  if (m_pParser == nullptr) return;
  auto values = m_pParser->GetVariable("Content-Type", 3, 1, kNoOrder);
  // The new text is written both to m_contentType and to every Content-Type field;
  // m_contentTypeSource keeps the old text, so the next GetContentType parses the field again.
  const CBufferEx<char> text = m_contentType.WithBoundaryValue(boundary.View());
  static_cast<CBufferEx<char>&>(m_contentType) = text;
  for (void* value : values) *Text(value) = text;
}

void CHeader::AddXtentionField(const wchar_t* name, const wchar_t* value, bool append) {
  if (m_pParser == nullptr) return;
  // A missing body manager or buffer is reported through Tracer::Assert, yet the field is still
  // added.
  auto* field = new Field;
  field->SetName(W2AEX(name).GetData());
  field->SetIsModified(true);
  CHeaderTextManagerBase* manager = field->GetBody();
  if (manager == nullptr || manager->GetType() != CHeaderTextManagerBase::String) {
    Tracer::Assert("pTextManager->GetType() == CHeaderTextManagerBase::String", "MimeLetter", append ? 2130 : 2156);
  }
  // Appended fields get the value converted as UTF-8, prepended ones through the default
  // conversion of W2AEX.
  CBufferEx<char>* buffer = manager != nullptr ? manager->GetStringBuffer() : nullptr;
  if (buffer == nullptr) {
    Tracer::Assert("pBuf", "MimeLetter", append ? 2135 : 2161);
  } else {
    *buffer = append ? W2AEX(value, "utf-8") : W2AEX(value);
  }
  if (append) m_pParser->AppendField(field);
  else m_pParser->PrependField(field);
}

void CHeader::AddXtention(const wchar_t* name, const wchar_t* value) { AddXtentionField(name, value, true); }
void CHeader::PrependXtention(const wchar_t* name, const wchar_t* value) { AddXtentionField(name, value, false); }

void CHeader::DeleteXtention(const wchar_t* name) {
  if (m_pParser != nullptr) m_pParser->DeleteField(W2AEX(name).GetData());
}

void CHeader::GetXtentionValues(const wchar_t* name, CList<CBufferEx<wchar_t>>& out) {
  // The list is emptied first, so a header without a parser or without the field gives an empty
  // list.
  out.RemoveAll();
  if (m_pParser == nullptr) return;
  for (void* value : m_pParser->GetVariable(W2AEX(name).GetData(), 3, 0, kNoOrder)) out.AddTail(A2WEX(*Text(value)));
}

void CHeader::FindReplaceXtentionValues(const wchar_t* name, const wchar_t* find, const wchar_t* replace,
                                        const wchar_t* third, bool flag) {
  if (m_pParser == nullptr) return;
  for (void* value : m_pParser->GetVariable(W2AEX(name).GetData(), 3, 1, kNoOrder)) {
    mimeletter::FindReplaceHeaderText(*Text(value), find, replace, third, flag);
  }
}

void CHeader::GetAllXtentionValues(CList<CBufferEx<wchar_t>>& out) {
  if (m_pParser == nullptr) return;
  for (auto it = m_pParser->GetBeginIterator(); it != m_pParser->GetEndIterator(); ++it) {
    Field& field = **it;
    // Only Normal fields whose name starts with X- in either case are listed, and `out` is not
    // emptied first: "x-mailer" matches, "Xmailer" does not; each line is the name, a colon and
    // the text, with no space added.
    if (field.GetKind() != Field::Normal || field.GetName().Left(2).CompareNoCase("X-") != 0) continue;
    CBufferEx<char> line = field.GetName();
    line.Append(":");
    line.Append(field.GetText());
    out.AddTail(A2WEX(line));
  }
}

void CHeader::SetMessageID(CBufferEx<wchar_t> id) {
  // The angle brackets are added where missing, before the parser is checked: "abc" becomes
  // "<abc>", "<abc" becomes "<abc>", and "<abc>" stays as it is.
  if (id.GetAt(0) != L'<') id.Insert(0, L'<');
  if (id.GetAt(id.GetLength() - 1) != L'>') id.AppendChar(L'>');
  if (m_pParser == nullptr) return;
  const CBufferEx<char> narrow = W2AEX(id);
  for (void* value : m_pParser->GetVariable("Message-ID", 3, 1, kNoOrder)) *Text(value) = narrow;
}

void CHeader::DeleteMessageID() {
  if (m_pParser != nullptr) m_pParser->DeleteField("Message-ID");
}

void CHeader::SetContentType(const char* text) {
  if (m_pParser == nullptr) return;
  // The text replaces every Content-Type field but not m_contentType; GetContentType then sees the
  // changed field text and parses it again.
  for (void* value : m_pParser->GetVariable("Content-Type", 3, 1, kNoOrder)) *Text(value) = text;
}

void CHeader::SetContentDisp(const wchar_t* text) {
  if (m_pParser == nullptr) return;
  const CBufferEx<char> narrow = W2AEX(text);
  for (void* value : m_pParser->GetVariable("Content-Disposition", 3, 1, kNoOrder)) *Text(value) = narrow;
}

CBufferEx<char>& CHeader::FirstOrEmpty(const char* name) {
  if (m_pParser != nullptr) {
    auto values = m_pParser->GetVariable(name, 3, 0, kNoOrder);
    // The reference is to the field's own buffer, so writing through it changes the header.
    if (!values.empty()) return *Text(values.front());
  }
  // Without the field, the static buffer shared by every header is emptied and returned, and the
  // next such call empties it again.
  szDefaultEmptyBufferA.SetLength(0);
  return szDefaultEmptyBufferA;
}

CBufferEx<char>& CHeader::GetMessageID() { return FirstOrEmpty("Message-ID"); }
CBufferEx<char>& CHeader::GetDate() { return FirstOrEmpty("Date"); }
CBufferEx<char>& CHeader::GetMimeVersion() { return FirstOrEmpty("MIME-Version"); }
CBufferEx<char> CHeader::FirstText(const char* name) {
  std::string_view text;
  if (m_pParser == nullptr || !m_pParser->FindText(name, false, text)) return CBufferEx<char>();
  return CBufferEx<char>(text);
}

CBufferEx<char> CHeader::GetContentEncod() { return FirstText("Content-Transfer-Encoding"); }
CBufferEx<char> CHeader::GetContentDisp() { return FirstText("Content-Disposition"); }

CContField* CHeader::GetContentType() {
  std::string_view text;
  if (m_pParser == nullptr || !m_pParser->FindText("Content-Type", true, text)) return &m_contentType;
  // The last field's value, parsed again only when it or the value kept here changed since it was parsed: the
  // demiming asks several times a part.
  const bool current = m_contentTypeParsed && text == m_contentTypeSource.View() &&
                       static_cast<const CBufferEx<char>&>(m_contentType).View() == m_contentTypeSource.View();
  // Repeated calls on an unchanged field reuse the parsed object; after SetContentType writes new
  // text, the field no longer equals m_contentTypeSource and the object is rebuilt from it.
  if (!current) {
    m_contentType = CContField(text);
    m_contentTypeSource = text;
    m_contentTypeParsed = true;
  }
  return &m_contentType;
}

void CHeader::ReadContentType() { GetContentType(); }

CBufferEx<char> CHeader::Concatenate(const char* name, bool raw) {
  CBufferEx<char> out;
  if (m_pParser == nullptr) return out;
  // The default field is given the name that is searched for; GetFieldFirst and GetFieldNext then
  // run while they return 0 and give a field.
  m_pParser->GetDefaultField(kNoOrder)->SetName(name);
  Field* found = nullptr;
  for (int rc = m_pParser->GetFieldFirst(found); rc == 0 && found != nullptr; rc = m_pParser->GetFieldNext(found)) {
    // The texts of all matching fields are joined with nothing between them; raw takes the stored
    // bytes, otherwise the field text is taken.
    out.Append(raw ? found->GetRawdata() : found->GetText());
  }
  return out;
}

CBufferEx<char> CHeader::ParseToken(const char* name) { return Concatenate(name, false); }
CBufferEx<char> CHeader::ParseRawToken(const char* name) { return Concatenate(name, true); }

CBufferEx<char> CHeader::GetDecodedDataAsUTF8() {
  CBufferEx<char> out;
  AppendDecodedDataAsUTF8(out);
  return out;
}

void CHeader::AppendDecodedDataAsUTF8(CBufferEx<char>& out) {
  if (m_pParser == nullptr) {
    Tracer::TraceLocation("Fatal Error : Header Parser not intialised");
    return;
  }
  // The two writers differ only in the flags given to Write: here true and false, in
  // GetEncodedDataForMimeLetter the caller's flag and true.
  m_pParser->Write(out, true, false);
}

CBufferEx<char> CHeader::GetEncodedDataForMimeLetter(int flag) {
  CBufferEx<char> out;
  if (m_pParser == nullptr) {
    Tracer::TraceLocation("Fatal Error : Header Parser not intialised");
    return out;
  }
  m_pParser->Write(out, flag != 0, true);
  return out;
}

void CHeader::PrependSubject(const wchar_t* text) {
  if (m_pParser == nullptr) return;
  for (void* value : m_pParser->GetVariable("Subject", 2, 1, kNoOrder)) {
    auto& pieces = static_cast<CHeaderStringParser*>(value)->GetEncodedStrings();
    // The new piece goes in front of the existing ones; an insert at the beginning also works on
    // an empty list, so PiecesOf is not needed.
    pieces.insert(pieces.begin(), CTransferEncodedString());
    pieces.front().Add(text);
  }
}
