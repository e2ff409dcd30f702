// The body text holder; see CBodyTextManager.h.
#include "mimeletter/CBodyTextManager.h"

#include "family/textcodec/CharsetConvert.h"

CBodyTextManager::CBodyTextManager() = default;

// Deep-copies the encoded data array so each manager owns its own; a source without one leaves
// this one without one too.
CBodyTextManager::CBodyTextManager(const CBodyTextManager& other) : m_nValue(other.m_nValue) {
  if (other.m_pArray) m_pArray = std::make_unique<CCharsetEncodedDataArray>(*other.m_pArray);
}

CBodyTextManager& CBodyTextManager::operator=(const CBodyTextManager& other) {
  if (this == &other) return *this;
  m_nValue = other.m_nValue;
  // Dropped first so that assigning from a manager with no array leaves this one empty, not
  // holding its old data.
  m_pArray.reset();
  if (other.m_pArray) m_pArray = std::make_unique<CCharsetEncodedDataArray>(*other.m_pArray);
  return *this;
}

CBodyTextManager::~CBodyTextManager() = default;

// Creates the array on first use; Take below does the same but moves the bytes in. Any nonzero
// flag counts as set.
void CBodyTextManager::Init(const CBufferEx<char>& data, const CBufferEx<char>& charset, int flag) {
  if (!m_pArray) m_pArray = std::make_unique<CCharsetEncodedDataArray>();
  m_pArray->Init(data, charset, flag != 0);
}

void CBodyTextManager::Take(CBufferEx<char>&& data, const CBufferEx<char>& charset, int flag) {
  if (!m_pArray) m_pArray = std::make_unique<CCharsetEncodedDataArray>();
  m_pArray->Init(std::move(data), charset, flag != 0);
}

void CBodyTextManager::GetDecodedTextUTF8(CBufferEx<char>& out) {
  if (!m_pArray) return;
  // Bytes pushed to disk are loaded back before decoding.
  m_pArray->UpdateBodyDataFromDisk();
  m_pArray->GetDecodedDataAsUTF8(out);
  // Only a body too large to keep goes to its archive file here; the classification of the decoded text writes
  // the file when it asks for it.
  int bytes = 0;
  // Sums the lengths of all the held strings, so several small strings can together pass the
  // limit.
  for (int i = 0; i < m_pArray->GetSize(); ++i) bytes += m_pArray->GetPString(i)->GetLength();
  if (bytes > CCharsetEncodedString::kDefaultMemoryLimit) m_pArray->PushBodyDataToDisk();
}

// True means `text` is the whole decoded text: empty when nothing is held, or the single in-memory
// string within the limit whose charset already makes it UTF-8. False means decoding is needed.
bool CBodyTextManager::DecodedTextView(std::string_view& text, bool* ascii) const {
  text = {};
  if (ascii != nullptr) *ascii = true;  // so far: nothing
  if (!m_pArray || m_pArray->GetSize() == 0) return true;
  if (m_pArray->GetSize() > 1) return false;
  const CCharsetEncodedString* string = m_pArray->GetPString(0);
  std::string_view bytes;
  if (!string->BytesInMemory(bytes) || bytes.size() > static_cast<size_t>(CCharsetEncodedString::kDefaultMemoryLimit)) {
    return false;
  }
  if (!textcodec::IsAlreadyUtf8(bytes, string->GetCharset().View(), ascii)) return false;
  text = bytes;
  return true;
}

CBufferEx<char> CBodyTextManager::GetEncodedText() {
  CBufferEx<char> out;
  if (!m_pArray) return out;
  // Loads disk-held bytes back first so the encoded copy is complete.
  m_pArray->UpdateBodyDataFromDisk();
  m_pArray->GetEncodedData(out);
  return out;
}
