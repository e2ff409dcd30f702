// The message object: construction, header reading, property store, logging and the message identifier; see
// CMimeLetter2.h. Demiming and the part-list operations are in MimeLetterDemime.cpp, path making in
// MimeLetterPaths.cpp.
#include "mimeletter/CMimeLetter2.h"

#include <cstdarg>
#include <ctime>
#include <string_view>
#include <utility>
#include <vector>

#include "family/bytebuf/TextConvert.h"
#include "family/headerdocreader/CHeaderStringParser.h"
#include "family/qelplatform/Tracer.h"
#include "family/qelregistry/QELRegistry.h"
#include "mimeletter/CAttachment.h"
#include "mimeletter/CClassifyHelper.h"
#include "mimeletter/CDecomp.h"
#include "mimeletter/CMimeLetterData.h"
#include "mimeletter/DecompBudget.h"
#include "mimeletter/CPropertyDataStore.h"
#include "mimeletter/ILog.h"
#include "mimeletter/MimeLetterSettings.h"
#include "platform/afx/CFileException.h"
#include "platform/resources/ResourceApi.h"
#include "platform/win/Guid.h"

#include "generated/MimeLetter_messages.h"

using namespace mimeletter;

namespace {
constexpr int kChunk = 102400;
constexpr uint32_t kNoOrder = CKYRHeaderParser::kNoOrder;
}  // namespace

IAMMimeLetter::~IAMMimeLetter() = default;

void CMimeLetter2::InitMembers() {
  m_DataSources.InitHashTable(17);
  m_pHeaderParser = new CKYRHeaderParser(1);
}

CMimeLetter2::CMimeLetter2(const CStringW& fileName, const CStringW& workDir, ILog* log, int absorb,
                           int basicDepth) {
  InitMembers();
  m_nBasicDepth = basicDepth;
  m_nEnabledRules = 1;
  Init(fileName, workDir, log, absorb);
  GetDataStore()->SetData(L"ProcessMarked", 1);
}

CMimeLetter2::CMimeLetter2(const CMimeLetterData& data) {
  InitMembers();
  m_nThreadId = data.GetThreadId();
  Init(data.GetFilePath(), data.GetWorkDir(), data.GetLogThread(), data.AbsorbDir());
}

CMimeLetter2::CMimeLetter2(const wchar_t* workDir) {
  InitMembers();
  m_WorkDir = workDir != nullptr ? workDir : L"";
  SetHalskHeaderParser(m_pHeaderParser, 0);
  SetHeaderParser(m_pHeaderParser, 0);
  SetMailAddrsParser(m_pHeaderParser, 0);
  m_resent.SetResentInfoParser(m_pHeaderParser, 0);
  // The date of now in local time with the zone as the offset of local time from UTC at this moment.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const long offset = local.tm_gmtoff / 60;
  const long magnitude = offset < 0 ? -offset : offset;
  CBufferEx<char> date;
  date.Format("%s, %02d %s %d %02d:%02d:%02d %c%02ld%02ld", kDays[local.tm_wday], local.tm_mday,
              kMonths[local.tm_mon], local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec,
              offset < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
  auto values = m_pHeaderParser->GetVariable("Date", 3, 1, kNoOrder);
  if (!values.empty()) *static_cast<CBufferEx<char>*>(values.front()) = date;
}

CDecomp* CMimeLetter2::GetDecompCP5() {
  if (m_pDecomp == nullptr) {
    m_pOwnedDecomp = std::make_unique<CDecomp>();
    m_pDecomp = m_pOwnedDecomp.get();
  }
  return m_pDecomp;
}

void CMimeLetter2::SetDecompCP5(CDecomp* engine) {
  m_pOwnedDecomp.reset();
  m_pDecomp = engine;
}

void CMimeLetter2::SetDecompRAR(CDecompRAR* engine) {
  m_pOwnedDecompRAR.reset();
  m_pDecompRAR = engine;
  m_bOwnsDecompRAR = false;
}

std::shared_ptr<mimeletter::DecompBudget> CMimeLetter2::GetDecompBudget() {
  if (!m_pBudget) m_pBudget = std::make_shared<mimeletter::DecompBudget>(mimeletter::DecompBudget::Configured());
  return m_pBudget;
}

CClassifyHelper* CMimeLetter2::GetPartClassifier() {
  if (!m_pClassifier) m_pClassifier = std::make_unique<CClassifyHelper>();
  return m_pClassifier.get();
}

CDecompRAR* CMimeLetter2::GetDecompRAR() {
  if (!mimeletter::Settings().decompressionEnabled) return nullptr;
  if (m_pDecompRAR == nullptr) {
    m_pOwnedDecompRAR = std::make_unique<CDecompRAR>();
    m_pDecompRAR = m_pOwnedDecompRAR.get();
    m_bOwnsDecompRAR = true;
  }
  return m_pDecompRAR;
}

CMimeLetter2::~CMimeLetter2() {
  // Engines set from outside are not touched here: their owner may have freed them already, and they hold
  // nothing of this message (its budget is lent for one extraction at a time).
  // The files stay; their descriptors, and the message's own, are closed together.
  std::vector<int> fds;
  fds.reserve(16);  // room for a usual message's parts at once
  if (m_pHead != nullptr) {
    m_pHead->KeepFilesOnDestruction();
    ReleaseFiles(m_pHead, fds);
  }
  fds.push_back(ReleaseDescriptor());
  CloseDescriptors(std::move(fds));
  while (m_pHead != nullptr) {
    CAttachment* next = m_pHead->m_pYSibling;
    m_pHead->m_pYSibling = nullptr;
    if (next != nullptr) next->m_pESibling = nullptr;
    m_pHead->m_pMimeLetter = nullptr;  // the message is going: a part must not reach back into it
    delete m_pHead;
    m_pHead = next;
  }
  m_pDataStore.reset();
  // The header classes are bound without owning; the parser is the message's.
  SetHalskHeaderParser(nullptr, 0);
  SetHeaderParser(nullptr, 0);
  delete m_pHeaderParser;
}

void CMimeLetter2::ReleaseFiles(CAttachment* first, std::vector<int>& fds) {
  for (CAttachment* part = first; part != nullptr; part = part->m_pYSibling) {
    fds.push_back(part->ReleaseDescriptor());
    ReleaseFiles(part->m_pChild, fds);
  }
}

void CMimeLetter2::SetBadHeader() { GetDataStore()->SetData(L"BAD_ZML_HEADER", L"Bad_Zml_Header"); }

void CMimeLetter2::Init(const CStringW& fileName, const CStringW& workDir, ILog* log, int absorb) {
  m_pLog = log;
  m_nHeadDelSize = 4;
  m_WorkDir = workDir;
  if (workDir.IsEmpty()) LogMessage(ILog::kErrorCategory, ILog::kErrorSeverity, MSG_BASE_DIRECTORY_EMPTY, m_nThreadId);
  if (!workDir.IsEmpty() && absorb != 0) m_bAbsorbed = CreateAttachList(workDir);
  if (!Open(fileName.GetString(), CFile::modeRead | CFile::shareDenyNone)) {
    Tracer::TraceError(L"CMimeLetter2::Init - failed to open %s", fileName.GetString());
    // No object is made: what the constructor made so far goes with it.
    delete m_pHeaderParser;
    m_pHeaderParser = nullptr;
    throw CFileException(CFileException::fileNotFound, -1, fileName.GetString());
  }
  SeekToBegin();
  ReadHeader();
  m_dwFileSize = static_cast<DWORD>(GetLength());
  if (!m_pHeaderParser->HasTerminator() || m_pHeaderParser->GetFieldTerminator()->GetRawdata() != "\r\n") {
    SetBadHeader();
  }
  SetHalskHeaderParser(m_pHeaderParser, 0);
  InitialiseHalskHeader();
  SetHeaderParser(m_pHeaderParser, 0);
  if (!InitialiseHeader()) SetBadHeader();
  ReadSubjectCharset();
  m_dwMessageSize = m_dwFileSize - m_dwHeaderLength;
}

void CMimeLetter2::ReadHeader() {
  static thread_local CBufferEx<char> chunk;
  // One read sized from the length seen at open brings the message (or the start of a very long one) into
  // memory, where demiming reads it again. The header parser takes it in the pieces reads of kChunk give.
  MirrorFromStart();
  LONGLONG at = 0;
  for (;;) {
    int got = kChunk;
    const char* piece = MirroredAt(at, got);
    if (piece == nullptr) {
      Seek(at, CFile::begin);
      char* area = chunk.GetBufferSetLength(kChunk);
      got = static_cast<int>(Read(area, kChunk));
      piece = area;
    }
    const int taken = m_pHeaderParser->Read(piece, got);
    m_dwHeaderLength += static_cast<DWORD>(taken);
    at += got;
    if (got < kChunk || taken < got) break;
  }
  Seek(at, CFile::begin);  // where reading those pieces leaves the file
}

void CMimeLetter2::ReadSubjectCharset() {
  // Only an encoded word ("=?") names a charset: a subject without one is not parsed into words.
  std::string_view raw;
  if (!m_pHeaderParser->FindText("Subject", false, raw) || raw.find("=?") == std::string_view::npos) return;
  auto values = m_pHeaderParser->GetVariable("Subject", 2, 0, kNoOrder);
  if (values.empty()) return;
  const auto& pieces = static_cast<CHeaderStringParser*>(values.front())->GetEncodedStrings();
  CBufferEx<char> charset("none");
  bool encoded = false;
  for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
    if (!it->IsEncoded()) continue;
    encoded = true;
    CBufferEx<char> name = it->GetCharset();
    name.MakeLower();
    if (name != "none") {
      charset = name;
      break;
    }
  }
  if (!encoded || charset == "none") return;
  const auto views = QELRegistry::getServerRegistry().getEncodingViewsArray();
  const BoolRegistryBinding* binding = FindRegistryBinding(views, A2WEX(charset).GetData());
  if (binding != nullptr && binding->getValue()) GetDataStore()->SetData(L"SubjectCharset", A2WEX(charset).GetData());
}

IDataStore* CMimeLetter2::GetDataStore() {
  if (!m_pDataStore) m_pDataStore = std::make_unique<CPropertyDataStore>(this);
  return m_pDataStore.get();
}

int CMimeLetter2::GetHeadDelSize() { return m_pHeaderParser != nullptr && m_pHeaderParser->HasTerminator() ? m_nHeadDelSize : 0; }

void CMimeLetter2::DetachHeaderParser() {
  SetHalskHeaderParser(nullptr, 0);
  SetHeaderParser(nullptr, 0);
  SetMailAddrsParser(nullptr, 0);
  m_resent.SetResentInfoParser(nullptr, 0);
  m_pHeaderParser = nullptr;
}

CStringW CMimeLetter2::GetMessageFileName() const { return GetFileName(); }

BOOL CMimeLetter2::RegisterDataSource(const wchar_t* key, IPropertyDataSource* source) {
  void* existing = nullptr;
  if (key == nullptr || m_DataSources.Lookup(key, existing)) return FALSE;
  m_DataSources.SetAt(key, source);
  return TRUE;
}

BOOL CMimeLetter2::UnregisterDataSource(const wchar_t* key, IPropertyDataSource* source) {
  void* existing = nullptr;
  if (key == nullptr || !m_DataSources.Lookup(key, existing) || existing != source) return FALSE;
  m_DataSources.SetAt(key, nullptr);
  return TRUE;
}

IPropertyDataSource* CMimeLetter2::GetDataSource(const wchar_t* key) const {
  void* existing = nullptr;
  // Sources are rare: a message without any is not asked to hash the key.
  if (key == nullptr || m_DataSources.IsEmpty() || !m_DataSources.Lookup(key, existing)) return nullptr;
  return static_cast<IPropertyDataSource*>(existing);
}

void CMimeLetter2::LogMessage(UINT category, UINT severity, UINT messageId, ...) {
  va_list args;
  va_start(args, messageId);
  LogAMessage(category, severity, messageId, args);
  va_end(args);
}

void CMimeLetter2::LogAMessage(UINT category, UINT severity, UINT messageId, va_list args) {
  if (m_pLog == nullptr) return;
  m_pLog->LogMessage(GetModuleHandleW(L"MimeLetter.dll"), category, severity, messageId, args);
}

void CMimeLetter2::GetMessageGUID(CStringW& out) {
  Tracer::TraceLocation("CMimeLetter2::GetMessageGUID");
  out.Empty();
  if (m_pHeaderParser == nullptr) return;
  // Asking must not change the message: no field is made for a message without one.
  auto values = m_pHeaderParser->GetVariable("X-KYR-MessageID", 3, 0, 3);
  CBufferEx<char> value = values.empty() ? CBufferEx<char>() : *static_cast<CBufferEx<char>*>(values.front());
  value.Trim();
  Tracer::TraceDump("CMimeLetter2::GetMessageGUID 1- guid is: %s", value.GetData());
  if (value.GetLength() == 36) {
    out = A2WEX(value).GetData();
  } else {
    GUID guid{};
    CoCreateGuid(&guid);
    out.Format(L"%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", guid.Data1, guid.Data2, guid.Data3,
               guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
               guid.Data4[6], guid.Data4[7]);
    Tracer::TraceError(L"CMimeLetter2::GetMessageGUID 2- no guid in message, created one: %s", out.GetString());
  }
  Tracer::TraceDump(L"CMimeLetter2::GetMessageGUID 3- guid is: %s", out.GetString());
}
