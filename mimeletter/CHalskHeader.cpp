// The envelope header; see CHalskHeader.h.
#include "mimeletter/CHalskHeader.h"

#include "family/bytebuf/TextConvert.h"
#include "family/headerdocreader/CHeaderStringParser.h"
#include "family/headerdocreader/CRecipientArrayWrapper.h"
#include "family/qelplatform/Tracer.h"
#include "mimeletter/CMailAddrs.h"
#include "mimeletter/HeaderTextEdit.h"
#include "mimeletter/CRecipArray.h"

namespace {
// The order passed for "Received", which has no entry in kReserved.
constexpr uint32_t kNoOrder = CKYRHeaderParser::kNoOrder;
// The same order kReserved gives "X-Envelope-To", so a field made by EnvelopeRecipientLists
// carries the order of one marked from the envelope.
constexpr uint32_t kEnvelopeToOrder = 2;

// In the order the marks are made.
constexpr CKYRHeaderParser::ReservedMark kReserved[] = {{"X-Connect-IP", 1},        {"X-Envelope-To", 2},       {"X-KYR-RouteVia", 30},
                                  {"X-KYR-MessageID", 3},     {"X-KYR-TRUESOURCEIP", 4},  {"X-KYR-MessageStatus", 5},
                                  {"X-KYR-SPF", 6},           {"Return-Path", 20}};

// GetVariable hands values back as void*; every lookup here asks for kind 3 and treats each value
// as a narrow text buffer.
CBufferEx<char>* Text(void* value) { return static_cast<CBufferEx<char>*>(value); }

// Passes the wide buffers' data on; the edit is made in `value`, in the field itself.
void FindReplaceText(CBufferEx<char>& value, const CBufferEx<wchar_t>& find, const CBufferEx<wchar_t>& replace,
                     const CBufferEx<wchar_t>& third, bool flag) {
  mimeletter::FindReplaceHeaderText(value, find.GetData(), replace.GetData(), third.GetData(), flag);
}

// The display name as the inside of a quoted string: '"' and '\\' escaped, and each line break (CR, LF or both)
// a blank, so a name can neither close the quotes early nor end the line.
CBufferEx<char> QuotedStringContent(const CBufferEx<char>& name) {
  std::string out;
  const std::string_view text = name.View();
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      // CR LF is one break: for "a\r\nb" the LF is skipped, giving "a b" rather than "a  b".
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += ' ';
      continue;
    }
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  // Example: `Jo "X"` becomes `Jo \"X\"`, which SetFrom puts between quotes.
  return CBufferEx<char>(out.data(), static_cast<int>(out.size()));
}

// Before an entry is pushed, the list's last entry gets `delimiter` if it has none (0), so the two
// stay separated. An entry with a delimiter keeps it, and an empty list is left alone.
void GiveLastDelimiter(std::vector<CRecipient>& list, char delimiter) {
  if (!list.empty() && list.back().GetRecipientDelimiter() == 0) list.back().SetRecipientDelimiter(delimiter);
}
}  // namespace

// Without a parser, every lookup below returns an empty or zero result until SetHalskHeaderParser
// binds one.
CHalskHeader::CHalskHeader() : m_nFullMsgHistory(1), m_pParser(nullptr), m_bOwnsParser(0) {}

// The order matters: the owned parser is bound first, then the file is read into it, and only then
// are the From details taken and the reserved fields marked.
CHalskHeader::CHalskHeader(const CBufferEx<wchar_t>& fileName) : CHalskHeader() {
  SetHalskHeaderParser(new CKYRHeaderParser(1), 1);
  ReadHeaderFile(*m_pParser, fileName.GetData());
  InitialiseHalskHeader();
}

// The copy never deletes the parser, so it is usable only while the parser's owner keeps it.
CHalskHeader::CHalskHeader(const CHalskHeader& other)
    : m_from(other.m_from),
      m_fromDetails(other.m_fromDetails),
      m_nFullMsgHistory(other.m_nFullMsgHistory),
      m_pParser(other.m_pParser),
      m_bOwnsParser(0) {}

CHalskHeader& CHalskHeader::operator=(const CHalskHeader& other) {
  if (this == &other) return *this;
  m_from = other.m_from;
  m_fromDetails = other.m_fromDetails;
  m_nFullMsgHistory = other.m_nFullMsgHistory;
  m_pParser = other.m_pParser;
  m_bOwnsParser = 0;
  return *this;
}

CHalskHeader::~CHalskHeader() {
  if (m_bOwnsParser) delete m_pParser;
}

void CHalskHeader::Serialize(CArchive&) {}

// Binding the parser already held does not delete it, so a call can change ownership alone.
void CHalskHeader::SetHalskHeaderParser(CKYRHeaderParser* parser, int owning) {
  if (m_bOwnsParser && m_pParser != nullptr && m_pParser != parser) delete m_pParser;
  m_pParser = parser;
  m_bOwnsParser = owning;
}

// Fills m_from and m_fromDetails from the parser, then marks the kReserved fields.
// EnvelopeRecipientLists counts on those marks to find where the envelope ends.
void CHalskHeader::InitialiseHalskHeader() {
  if (m_pParser == nullptr) {
    Tracer::TraceLocation("Fatal Error : Halsk Header Parser not intialised");
    return;
  }
  m_pParser->GetFromDetails(m_from, m_fromDetails);
  m_pParser->MarkFieldsAsReserved(kReserved);
}

CBufferEx<wchar_t> CHalskHeader::GetSenderAddress() const { return A2WEX(m_from.GetAddress()); }

// Exact, case-sensitive match against either the address or the display name; 1 or 0.
int CHalskHeader::IsFrom(const CBufferEx<char>& text) const {
  return text == m_from.GetAddress() || text == m_from.GetDisplayName() ? 1 : 0;
}

void CHalskHeader::SetFrom(CRecipient recip) {
  // m_from keeps the recipient as given; only the written line drops line breaks.
  m_from = recip;
  // A line break has no place in an address: it would end the line and start a field of its own.
  CBufferEx<char> address = recip.GetAddress();
  address.Remove('\r');
  address.Remove('\n');
  const CBufferEx<char> name = recip.GetDisplayName();
  // An empty address is only reported, so the line is still written, as "From <>".
  if (address.IsEmpty()) Tracer::Assert("!szAddress.IsEmpty()", "HalskHeader", 586);
  CBufferEx<char> line;
  // Example: address a@b with no name and empty details gives "From <a@b>\r\n". With a name it
  // gives `From "name" <a@b>` followed by the details.
  if (name.IsEmpty()) {
    line.Format("%s%s%s%s%s%s", "From ", "<", address.GetData(), ">", m_fromDetails.GetData(), "\r\n");
  } else {
    line.Format("%s%s%s%s%s%s%s%s%s", "From ", "\"", QuotedStringContent(name).GetData(), "\" ", "<",
                address.GetData(), ">", m_fromDetails.GetData(), "\r\n");
  }
  updateCommentField(m_pParser, line, "From ", 0);
}

// Rewrites in place the first field that is the envelope "From " line or whose raw text starts
// with `prefix`, and returns 1. Otherwise it appends a new modified field with `order` and returns
// 0. A null parser changes nothing and returns 0.
int CHalskHeader::updateCommentField(CKYRHeaderParser* parser, CBufferEx<char> line, const char* prefix,
                                     uint32_t order) {
  if (parser == nullptr) return 0;
  const int prefixLength = static_cast<int>(std::char_traits<char>::length(prefix));
  for (auto it = parser->GetBeginIterator(); it != parser->GetEndIterator(); ++it) {
    Field& field = **it;
    if (field.GetKind() != Field::EnvelopeFrom && field.GetRawdata().Left(prefixLength) != prefix) continue;
    field.Clear();
    field.Read(line.GetData(), line.GetLength());
    field.FinaliseDataEntry();
    return 1;
  }
  auto* field = new Field;
  field->Read(line.GetData(), line.GetLength());
  field->FinaliseDataEntry();
  field->SetIsModified(true);
  field->SetOrderForHalskHeader(order);
  parser->AppendField(field);
  return 0;
}

void CHalskHeader::SetReturnPath(CBufferEx<wchar_t> path) {
  if (m_pParser == nullptr) return;
  const CBufferEx<char> narrow = W2AEX(path);
  // Every "Return-Path" value is overwritten, so all of them get the same path.
  for (void* value : m_pParser->GetVariable("Return-Path", 3, 1, 20)) *Text(value) = narrow;
}

CBufferEx<wchar_t> CHalskHeader::GetReturnPath() {
  if (m_pParser == nullptr) return CBufferEx<wchar_t>();
  auto values = m_pParser->GetVariable("Return-Path", 3, 0, 20);
  // Only the first value counts; none gives an empty path.
  return values.empty() ? CBufferEx<wchar_t>() : A2WEX(*Text(values.front()));
}

void CHalskHeader::FindReplaceReturnPath(CBufferEx<wchar_t> find, CBufferEx<wchar_t> replace,
                                         CBufferEx<wchar_t> third, bool flag) {
  if (m_pParser == nullptr) return;
  auto values = m_pParser->GetVariable("Return-Path", 3, 1, 20);
  // Unlike SetReturnPath, only the first value is edited.
  if (!values.empty()) FindReplaceText(*Text(values.front()), find, replace, third, flag);
}

void CHalskHeader::SetIPAddress(const CBufferEx<char>& ip) {
  if (m_pParser == nullptr) return;
  auto values = m_pParser->GetVariable("X-Connect-IP", 3, 1, 1);
  // With no "X-Connect-IP" field nothing is written; no field is added.
  if (!values.empty()) *Text(values.front()) = ip;
}

CBufferEx<char> CHalskHeader::GetXIPAddress() {
  if (m_pParser == nullptr) return CBufferEx<char>();
  auto values = m_pParser->GetVariable("X-Connect-IP", 3, 0, 1);
  return values.empty() ? CBufferEx<char>() : *Text(values.front());
}

// The field is appended even when its body is not a string manager; it then carries no text.
void CHalskHeader::AddReceivedInfo(CBufferEx<wchar_t> line) {
  if (m_pParser == nullptr) return;
  auto* field = new Field;
  field->SetName("Received");
  field->SetIsModified(true);
  CHeaderTextManagerBase* manager = field->GetBody();
  if (manager == nullptr || manager->GetType() != CHeaderTextManagerBase::String) {
    Tracer::Assert("pTextManager->GetType() == CHeaderTextManagerBase::String", "HalskHeader", 982);
  }
  if (CBufferEx<char>* buffer = manager != nullptr ? manager->GetStringBuffer() : nullptr) *buffer = W2AEX(line);
  field->SetIsModified(true);
  m_pParser->AppendField(field);
}

void CHalskHeader::DeleteReceivedInfo() {
  if (m_pParser != nullptr) m_pParser->DeleteField("Received");
}

void CHalskHeader::GetReceivedInfoArray(CArray<CBufferEx<char>>& out) {
  // Cleared first, so a null parser leaves `out` empty. The entries are copies: edits go through
  // FindReplaceReceivedInfoArray.
  out.RemoveAll();
  if (m_pParser == nullptr) return;
  for (void* value : m_pParser->GetVariable("Received", 3, 0, kNoOrder)) out.Add(*Text(value));
}

void CHalskHeader::FindReplaceReceivedInfoArray(CBufferEx<wchar_t> find, CBufferEx<wchar_t> replace,
                                                CBufferEx<wchar_t> third, bool flag) {
  if (m_pParser == nullptr) return;
  for (void* value : m_pParser->GetVariable("Received", 3, 1, kNoOrder)) {
    FindReplaceText(*Text(value), find, replace, third, flag);
  }
}

// Walks from the first field, passing over the "From " line. It stops at the first field that is
// not a reserved normal field, which is where the message's own header begins. Inside that run it
// collects each "X-Envelope-To" field's list. The pointers stay valid while those fields live.
std::vector<std::vector<CRecipient>*> CHalskHeader::EnvelopeRecipientLists(bool create) {
  std::vector<std::vector<CRecipient>*> lists;
  if (m_pParser == nullptr) return lists;
  for (auto it = m_pParser->GetBeginIterator(); it != m_pParser->GetEndIterator(); ++it) {
    Field& field = **it;
    if (field.GetKind() == Field::EnvelopeFrom) continue;
    if (field.GetKind() != Field::Normal || !field.IsReservedForHalskHeader()) break;
    if (!field.IsNamed("X-Envelope-To")) continue;
    auto* wrapper = static_cast<CRecipientArrayWrapper*>(field.GetValue(CHeaderTextManagerBase::RecipientList));
    lists.push_back(&wrapper->GetRecipientData().GetRecipients());
  }
  if (lists.empty() && create) {
    auto* field = new Field("X-Envelope-To");
    field->SetOrderForHalskHeader(kEnvelopeToOrder);
    field->SetIsModified(true);
    m_pParser->AppendField(field);
    auto* wrapper = static_cast<CRecipientArrayWrapper*>(field->GetValue(CHeaderTextManagerBase::RecipientList));
    lists.push_back(&wrapper->GetRecipientData().GetRecipients());
  }
  return lists;
}

int CHalskHeader::NumRecips() {
  int count = 0;
  // Passes false so counting never adds a field.
  for (auto* list : EnvelopeRecipientLists(false)) count += static_cast<int>(list->size());
  return count;
}

int CHalskHeader::GetToRecip(int index, CRecipient& out) {
  CRecipient* found = GetToRecip(index);
  if (found == nullptr) return 0;
  out = *found;
  return 1;
}

// The lists are indexed as one sequence: with lists of 2 and 3, index 3 skips the first list and
// becomes index 1 of the second. The pointer is into the vector, so adding or removing recipients
// can leave it dangling.
CRecipient* CHalskHeader::GetToRecip(int index) {
  if (index < 0) return nullptr;
  // Asking must not change the message: an envelope without recipients gets no empty field from it.
  for (auto* list : EnvelopeRecipientLists(false)) {
    const int size = static_cast<int>(list->size());
    if (index < size) return &(*list)[static_cast<size_t>(index)];
    index -= size;
  }
  return nullptr;
}

int CHalskHeader::IsTo(CRecipient recip) {
  for (auto* list : EnvelopeRecipientLists(false)) {
    for (const CRecipient& entry : *list) {
      // Exact address match, unlike RemoveRecipient, which ignores case.
      if (entry.GetAddress() == recip.GetAddress()) return 1;
    }
  }
  return 0;
}

void CHalskHeader::ClearRecipientList() {
  // An envelope without recipients gets an empty "X-Envelope-To" field from this.
  for (auto* list : EnvelopeRecipientLists(true)) list->clear();
}

void CHalskHeader::RemoveRecipient(CRecipient& recip) {
  for (auto* list : EnvelopeRecipientLists(true)) {
    for (size_t i = 0; i < list->size();) {
      // Every entry whose address matches, ignoring case, is removed.
      if ((*list)[i].GetAddress().CompareNoCase(recip.GetAddress()) != 0) {
        ++i;
        continue;
      }
      // When the last of two or more goes, the new last entry loses its delimiter, so [a;, b;, c]
      // less c becomes [a;, b].
      if (list->size() >= 2 && i == list->size() - 1) (*list)[i - 1].SetRecipientDelimiter(0);
      list->erase(list->begin() + static_cast<std::ptrdiff_t>(i));
      // The scan restarts after each removal.
      i = 0;
    }
  }
}

void CHalskHeader::RemoveRecipients(CArray<CRecipient>& recips) {
  for (INT_PTR i = 0; i < recips.GetSize(); ++i) RemoveRecipient(recips[i]);
}

void CHalskHeader::AddRecipient(CRecipient& recip) {
  // New recipients go to the first envelope list only.
  auto lists = EnvelopeRecipientLists(true);
  if (lists.empty()) return;
  GiveLastDelimiter(*lists.front(), ';');
  lists.front()->push_back(recip);
}

void CHalskHeader::AddRecipients(CArray<CRecipient>& recips) {
  auto lists = EnvelopeRecipientLists(true);
  // The lists are fetched first, so an empty `recips` still makes the field when the envelope had
  // none.
  if (lists.empty() || recips.GetSize() == 0) return;
  GiveLastDelimiter(*lists.front(), ';');
  for (INT_PTR i = 0; i < recips.GetSize(); ++i) lists.front()->push_back(recips[i]);
}

CHalskHeader& CHalskHeader::operator=(const CArray<CRecipient>& recips) {
  auto lists = EnvelopeRecipientLists(true);
  // Every list is emptied and all recipients go to the first one, so any further "X-Envelope-To"
  // fields are left empty.
  for (auto* list : lists) list->clear();
  if (!lists.empty()) {
    for (INT_PTR i = 0; i < recips.GetSize(); ++i) lists.front()->push_back(recips[i]);
  }
  return *this;
}

CHalskHeader& CHalskHeader::operator=(const CRecipient& recip) {
  auto lists = EnvelopeRecipientLists(true);
  for (auto* list : lists) list->clear();
  if (!lists.empty()) lists.front()->push_back(recip);
  return *this;
}

CHalskHeader& CHalskHeader::operator=(const CRecipArray& recips) {
  // Unlike the other assignments, each list gets a full copy: two envelope fields and 3 recipients
  // give NumRecips() == 6.
  for (auto* list : EnvelopeRecipientLists(true)) {
    list->clear();
    for (INT_PTR i = 0; i < recips.GetSize(); ++i) list->push_back(recips.GetAt(i));
  }
  return *this;
}
