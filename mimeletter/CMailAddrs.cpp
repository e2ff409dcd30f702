// The address fields of a header; see CMailAddrs.h.
#include "mimeletter/CMailAddrs.h"

#include "family/headerdocreader/CRecipientArrayWrapper.h"
#include "family/qelplatform/Tracer.h"
#include "platform/afx/CFile.h"
#include "platform/win/Utf8.h"

// Shared by every object; CHeader's FirstOrEmpty hands out the char one, emptied, when a field is
// absent.
CBufferEx<char> CMailAddrs::szDefaultEmptyBufferA;
CBufferEx<wchar_t> CMailAddrs::szDefaultEmptyBufferW;

namespace {
constexpr uint32_t kNoOrder = CKYRHeaderParser::kNoOrder;
constexpr int kBlock = 102400;

// Values from the kind 1 lookups are recipient array wrappers; this gives their recipient vector,
// which callers change in place.
std::vector<CRecipient>* ListOf(void* value) {
  return &static_cast<CRecipientArrayWrapper*>(value)->GetRecipientData().GetRecipients();
}
}  // namespace

void ReadHeaderFile(CKYRHeaderParser& parser, const wchar_t* fileName) {
  CFile file;
  if (!file.Open(fileName, CFile::modeRead | CFile::shareExclusive)) {
    Tracer::TraceError(L"Failed to open file : %s\n", fileName);
    return;
  }
  try {
    CBufferEx<char> block;
    for (;;) {
      // The same buffer takes each block, and the parser is given only the bytes read this time.
      char* area = block.GetBufferSetLength(kBlock);
      const int got = static_cast<int>(file.Read(area, kBlock));
      const int taken = parser.Read(block.GetData(), got);
      // Reading stops at a short read or when the parser takes fewer bytes than given: a
      // 150000-byte file is read as 102400 and then 47600 bytes, and a file of exactly 102400
      // bytes needs a third read of 0.
      if (got < kBlock || taken < got) break;
    }
  } catch (const CException&) {
    Tracer::TraceError(L"Failed to open file : %s\n", fileName);
  }
}

void ReadHeaderFile(CKYRHeaderParser& parser, const char* fileName) {
  // A null name is read as an empty one before the UTF-8 text is converted to wide characters.
  ReadHeaderFile(parser, amwin::FromUtf8(fileName != nullptr ? fileName : "").c_str());
}

CMailAddrs::CMailAddrs() : m_pParser(nullptr), m_bOwnsParser(0) {}

CMailAddrs::CMailAddrs(const char* fileName) : CMailAddrs() {
  SetMailAddrsParser(new CKYRHeaderParser(1), 1);
  ReadHeaderFile(*m_pParser, fileName);
  InitialiseMailAddrs();
}

// The copy shares the parser without owning it, so only the source frees it.
CMailAddrs::CMailAddrs(const CMailAddrs& other) : m_pParser(other.m_pParser), m_bOwnsParser(0) {}

CMailAddrs& CMailAddrs::operator=(const CMailAddrs& other) {
  if (this != &other) {
    m_pParser = other.m_pParser;
    m_bOwnsParser = 0;  // a copy never owns: the parser would be freed twice
  }
  return *this;
}

CMailAddrs::~CMailAddrs() {
  if (m_bOwnsParser) delete m_pParser;
}

void CMailAddrs::Serialize(CArchive&) {}

void CMailAddrs::SetMailAddrsParser(CKYRHeaderParser* parser, int owning) {
  // As in CHeader::SetHeaderParser, the old parser is freed only when owned and not the one being
  // bound.
  if (m_bOwnsParser && m_pParser != nullptr && m_pParser != parser) delete m_pParser;
  m_pParser = parser;
  m_bOwnsParser = owning;
}

void CMailAddrs::InitialiseMailAddrs() {
  // Only reports a missing parser; nothing else is set up.
  if (m_pParser == nullptr) Tracer::TraceLocation("Fatal Error : MailAddrs Parser not intialised");
}

void CMailAddrs::SetBodyFrom(CRecipient recip) {
  if (m_pParser == nullptr) return;
  // From values, of kind 0, are single recipients; each one found is overwritten by the copy.
  for (void* value : m_pParser->GetVariable("From", 0, 1, kNoOrder)) *static_cast<CRecipient*>(value) = recip;
}

void CMailAddrs::AddToList(const char* name, const CRecipient& recip) {
  if (m_pParser == nullptr) return;
  for (void* value : m_pParser->GetVariable(name, 1, 1, kNoOrder)) {
    std::vector<CRecipient>& list = *ListOf(value);
    // The recipient that was last gets a comma delimiter when it had none, so the new one is
    // separated from it; this is done in each matching field.
    if (!list.empty() && list.back().GetRecipientDelimiter() == 0) list.back().SetRecipientDelimiter(',');
    list.push_back(recip);
  }
}

void CMailAddrs::SetBodyTo(CRecipient recip) { AddToList("To", recip); }
void CMailAddrs::SetBodyCc(CRecipient recip) { AddToList("Cc", recip); }
void CMailAddrs::SetBodyBcc(CRecipient recip) { AddToList("Bcc", recip); }
void CMailAddrs::SetReplyTo(CRecipient recip) { AddToList("Reply-To", recip); }

void CMailAddrs::ClearBodyToRecips() {
  if (m_pParser != nullptr) m_pParser->DeleteField("To");
}
void CMailAddrs::ClearBodyCcRecips() {
  if (m_pParser != nullptr) m_pParser->DeleteField("Cc");
}
void CMailAddrs::ClearBodyBccRecips() {
  if (m_pParser != nullptr) m_pParser->DeleteField("Bcc");
}
void CMailAddrs::ClearReplyToRecips() {
  if (m_pParser != nullptr) m_pParser->DeleteField("Reply-To");
}

CRecipient CMailAddrs::GetFromRecipient() {
  if (m_pParser == nullptr) return CRecipient();
  auto values = m_pParser->GetVariable("From", 0, 0, kNoOrder);
  return values.empty() ? CRecipient() : *static_cast<CRecipient*>(values.front());
}

int CMailAddrs::GetByIndex(const char* name, int index, CRecipient& out) {
  // Returns 1 and fills `out` only for an index inside the first field's list; a negative index,
  // no parser or no field gives 0 and leaves `out` alone.
  if (m_pParser == nullptr || index < 0) return 0;
  auto values = m_pParser->GetVariable(name, 1, 0, kNoOrder);
  if (values.empty()) return 0;
  const std::vector<CRecipient>& list = *ListOf(values.front());
  if (index >= static_cast<int>(list.size())) return 0;
  out = list[static_cast<size_t>(index)];
  return 1;
}

int CMailAddrs::GetBodyTo(int index, CRecipient& out) { return GetByIndex("To", index, out); }
int CMailAddrs::GetBodyCc(int index, CRecipient& out) { return GetByIndex("Cc", index, out); }
int CMailAddrs::GetBodyBcc(int index, CRecipient& out) { return GetByIndex("Bcc", index, out); }
int CMailAddrs::GetReplyTo(int index, CRecipient& out) { return GetByIndex("Reply-To", index, out); }

void CMailAddrs::GetAll(const char* name, CArray<CRecipient, CRecipient>& out) {
  // Emptied first; only the first matching field is copied.
  out.RemoveAll();
  if (m_pParser == nullptr) return;
  auto values = m_pParser->GetVariable(name, 1, 0, kNoOrder);
  if (values.empty()) return;
  for (const CRecipient& recip : *ListOf(values.front())) out.Add(recip);
}

void CMailAddrs::GetBodyTo(CArray<CRecipient, CRecipient>& out) { GetAll("To", out); }
void CMailAddrs::GetBodyCc(CArray<CRecipient, CRecipient>& out) { GetAll("Cc", out); }
void CMailAddrs::GetReplyTo(CArray<CRecipient, CRecipient>& out) { GetAll("Reply-To", out); }

int CMailAddrs::CountAll(const char* name) {
  if (m_pParser == nullptr) return 0;
  int count = 0;
  // Sums over all matching fields, so with two To fields of 2 and 3 recipients the count is 5,
  // though GetByIndex reaches only indexes 0 and 1.
  for (void* value : m_pParser->GetVariable(name, 1, 0, kNoOrder)) count += static_cast<int>(ListOf(value)->size());
  return count;
}

int CMailAddrs::NumBodyToRecips() { return CountAll("To"); }
int CMailAddrs::NumBodyCcRecips() { return CountAll("Cc"); }
int CMailAddrs::NumBodyBccRecips() { return CountAll("Bcc"); }
int CMailAddrs::NumReplyToRecips() { return CountAll("Reply-To"); }
