// The resent block of a header; see ResentInfo.h.
#include "mimeletter/ResentInfo.h"

#include "family/headerdocreader/CRecipientArrayWrapper.h"
#include "family/qelplatform/Tracer.h"
#include "mimeletter/CMailAddrs.h"

// Shared by every instance: the list accessors return a reference to it whenever there is no
// parser or the field is absent.
std::vector<CRecipient> ResentInfo::DefaultEmptyRecipientArray;
CBufferEx<char> ResentInfo::DefaultEmptyBufferA;

namespace {
constexpr uint32_t kNoOrder = CKYRHeaderParser::kNoOrder;
}

// Without a parser each accessor returns an empty default until SetResentInfoParser binds one.
ResentInfo::ResentInfo() : m_pParser(nullptr), m_bOwnsParser(0) {}

ResentInfo::ResentInfo(const char* fileName) : ResentInfo() {
  // The parser is installed as owned, so the destructor deletes it, and it is installed before
  // ReadHeaderFile, which reads into *m_pParser.
  SetResentInfoParser(new CKYRHeaderParser(1), 1);
  ReadHeaderFile(*m_pParser, fileName);
  InitialiseResentInfo();
}

// A copy shares the parser pointer without owning it, so it is only usable while the owning
// instance lives.
ResentInfo::ResentInfo(const ResentInfo& other) : m_pParser(other.m_pParser), m_bOwnsParser(0) {}

ResentInfo& ResentInfo::operator=(const ResentInfo& other) {
  if (this != &other) {
    m_pParser = other.m_pParser;
    m_bOwnsParser = 0;
  }
  return *this;
}

ResentInfo::~ResentInfo() {
  if (m_bOwnsParser) delete m_pParser;
}

void ResentInfo::Serialize(CArchive&) {}

void ResentInfo::SetResentInfoParser(CKYRHeaderParser* parser, int owning) {
  // The old parser is deleted only when owned and not the one being installed again, so passing
  // the current parser back keeps it alive.
  if (m_bOwnsParser && m_pParser != nullptr && m_pParser != parser) delete m_pParser;
  m_pParser = parser;
  m_bOwnsParser = owning;
}

void ResentInfo::InitialiseResentInfo() {
  if (m_pParser == nullptr) Tracer::TraceLocation("Fatal Error : Resent Info Parser not intialised");
}

CRecipient ResentInfo::GetSender() {
  if (m_pParser == nullptr) return CRecipient();
  // The second argument selects how the values are read. Here the first value is taken as a
  // CRecipient, while ListOf casts to CRecipientArrayWrapper and TextOf to CBufferEx<char>.
  auto values = m_pParser->GetVariable("Resent-Sender", 0, 0, kNoOrder);
  return values.empty() ? CRecipient() : *static_cast<CRecipient*>(values.front());
}

std::vector<CRecipient>& ResentInfo::ListOf(const char* name) {
  if (m_pParser == nullptr) return DefaultEmptyRecipientArray;
  auto values = m_pParser->GetVariable(name, 1, 0, kNoOrder);
  if (values.empty()) return DefaultEmptyRecipientArray;
  // The reference points into the parser's data and stays valid only as long as the parser does.
  return static_cast<CRecipientArrayWrapper*>(values.front())->GetRecipientData().GetRecipients();
}

CBufferEx<char>& ResentInfo::TextOf(const char* name) {
  if (m_pParser == nullptr) return DefaultEmptyBufferA;
  auto values = m_pParser->GetVariable(name, 3, 0, kNoOrder);
  return values.empty() ? DefaultEmptyBufferA : *static_cast<CBufferEx<char>*>(values.front());
}

std::vector<CRecipient>& ResentInfo::GetFrom() { return ListOf("Resent-From"); }
std::vector<CRecipient>& ResentInfo::GetReplyTo() { return ListOf("Resent-Reply-To"); }
std::vector<CRecipient>& ResentInfo::GetRecip() { return ListOf("Resent-To"); }
std::vector<CRecipient>& ResentInfo::GetCc() { return ListOf("Resent-Cc"); }
std::vector<CRecipient>& ResentInfo::GetBcc() { return ListOf("Resent-Bcc"); }
CBufferEx<char>& ResentInfo::GetDate() { return TextOf("Resent-Date"); }
CBufferEx<char>& ResentInfo::GetMessageID() { return TextOf("Resent-Message-ID"); }
