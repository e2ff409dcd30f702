// The charset-aware text of one body part; see CharsetEncodedDataArray.h.
#include "family/textcodec/CharsetEncodedDataArray.h"

#include <cwchar>
#include <string>

#include "family/textcodec/CharsetConvert.h"

// Members start empty: no strings, no charset, not complete, and the default memory limit.
CCharsetEncodedDataArray::CCharsetEncodedDataArray() = default;

CCharsetEncodedDataArray::CCharsetEncodedDataArray(const CCharsetEncodedDataArray& other) { *this = other; }

// Builds every copy before touching this array, so m_Strings changes only once all the copies
// exist. Each copy reads its source's bytes into memory, reading the archive file if needed, and
// has no archive file until it is pushed.
CCharsetEncodedDataArray& CCharsetEncodedDataArray::operator=(const CCharsetEncodedDataArray& other) {
  if (this == &other) return *this;
  std::vector<std::unique_ptr<CCharsetEncodedString>> copies;
  copies.reserve(other.m_Strings.size());
  for (const auto& string : other.m_Strings) copies.push_back(std::make_unique<CCharsetEncodedString>(*string));
  m_Strings = std::move(copies);
  m_Charset = other.m_Charset;
  m_bComplete = other.m_bComplete;
  m_nMemoryLimit = other.m_nMemoryLimit;
  return *this;
}

CCharsetEncodedDataArray::~CCharsetEncodedDataArray() = default;

CCharsetEncodedString& CCharsetEncodedDataArray::StringFor(const CBufferEx<char>& charset) {
  // Compares charsets ignoring case, so "UTF-8" and "utf-8" blocks share one run. A block in
  // "iso-8859-1" after "utf-8" blocks starts a second string, and every string afterwards takes
  // the later blocks only while their charset matches the last one.
  if (m_Strings.empty() || m_Strings.back()->GetCharset().CompareNoCase(charset) != 0) {
    auto string = std::make_unique<CCharsetEncodedString>();
    string->SetCharset(charset.GetData());
    // New strings take the array's current limit; SetMemoryLimit covers the strings already made.
    string->SetMemoryLimit(m_nMemoryLimit);
    m_Strings.push_back(std::move(string));
  }
  return *m_Strings.back();
}

BOOL CCharsetEncodedDataArray::Init(const CBufferEx<char>& data, const CBufferEx<char>& charset, bool more) {
  // Delete also clears m_bComplete, so the blocks that follow with `more` set are appended to this
  // new body.
  if (m_bComplete) Delete();  // a completed body is followed by a new one, not appended to
  m_Charset = charset;
  StringFor(charset).AddBytes(data.GetData(), data.GetLength());
  m_bComplete = !more;
  return TRUE;
}

BOOL CCharsetEncodedDataArray::Init(CBufferEx<char>&& data, const CBufferEx<char>& charset, bool more) {
  if (m_bComplete) Delete();
  m_Charset = charset;
  StringFor(charset).AddBytes(std::move(data));
  m_bComplete = !more;
  return TRUE;
}

// Goes on through the other strings after one fails, so every string that can be read comes back;
// FALSE when any of them failed.
BOOL CCharsetEncodedDataArray::UpdateBodyDataFromDisk() {
  BOOL ok = TRUE;
  for (auto& string : m_Strings) {
    if (!string->UpdateFromDisk()) ok = FALSE;
  }
  return ok;
}

// Pushes every string even after a failure; FALSE when any of them failed.
BOOL CCharsetEncodedDataArray::PushBodyDataToDisk() {
  BOOL ok = TRUE;
  for (auto& string : m_Strings) {
    if (!string->PushToDisk()) ok = FALSE;
  }
  return ok;
}

// Strings are decoded one by one and appended in order, each in its own charset.
void CCharsetEncodedDataArray::GetDecodedDataAsUTF8(CBufferEx<char>& out) const {
  for (const auto& string : m_Strings) string->GetDecodedDataAsUTF8(out);
}

void CCharsetEncodedDataArray::GetDecodedDataAsUnicode(CBufferEx<wchar_t>& out) const {
  for (const auto& string : m_Strings) string->GetDecodedDataAsUnicode(out);
}

void CCharsetEncodedDataArray::GetEncodedData(CBufferEx<char>& out) const {
  for (const auto& string : m_Strings) string->GetEncodedData(out);
}

BOOL CCharsetEncodedDataArray::TestRequiresCharsetModification(const wchar_t* text, int& kind) const {
  if (text == nullptr) return FALSE;
  return TestRequiresCharsetModification(CBufferEx<wchar_t>(text), kind);
}

BOOL CCharsetEncodedDataArray::TestRequiresCharsetModification(const CBufferEx<wchar_t>& text, int& kind) const {
  const CBufferEx<char> charset = GetCharset();
  // Any value outside 0..4, and kKindUnknown itself, makes the charset be classified here. The
  // result is written back into `kind`, so later calls with the same variable skip this step.
  if (kind < kKindUnicode || kind > kKindWideUnicode || kind == kKindUnknown) {
    switch (textcodec::ClassifyCharset(charset.View())) {
      case textcodec::CharsetKind::Unicode:
        // UTF-16 or UTF-32 (characters of 2 or 4 bytes) become kKindWideUnicode; UTF-8 or UTF-7
        // become kKindUnicode.
        kind = textcodec::MinCharSize(charset.View()) > 1 ? kKindWideUnicode : kKindUnicode;
        break;
      case textcodec::CharsetKind::Known:
        kind = kKindCharset;
        break;
      // Undeclared and unknown names both land here.
      default:
        kind = kKindUndeclared;
        break;
    }
  }
  if (text.IsEmpty()) return FALSE;
  switch (kind) {
    case kKindUnicode:
      return FALSE;
    case kKindCharset:
      return textcodec::CanHold(text.View(), charset.View()) ? FALSE : TRUE;
    case kKindUndeclared:
      for (int i = 0; i < text.GetLength(); ++i) {
        if (static_cast<unsigned>(text.GetAt(i)) >= 0x80) return TRUE;
      }
      return FALSE;
    default:
      // kKindWideUnicode: text converted on its own cannot be joined to a UTF-16 or UTF-32 body.
      return TRUE;
  }
}

BOOL CCharsetEncodedDataArray::Encode(const wchar_t* text, CBufferEx<char>& out) {
  if (text == nullptr) return TRUE;
  return Encode(CBufferEx<wchar_t>(text), out);
}

BOOL CCharsetEncodedDataArray::Encode(const CBufferEx<wchar_t>& text, CBufferEx<char>& out) {
  const CBufferEx<char> charset = GetCharset();
  bool lossy = false;
  // WideToBytes picks Windows-1252 or UTF-8 for an undeclared or unknown charset, depending on the
  // text.
  const std::string bytes = textcodec::WideToBytes(text.View(), charset.View(), &lossy);
  const int length = static_cast<int>(bytes.size());
  // The bytes are kept even when a character was substituted; only the return value reports the
  // loss.
  StringFor(charset).AddBytes(bytes.data(), length);
  out.Append(bytes.data(), length);
  return lossy ? FALSE : TRUE;
}

BOOL CCharsetEncodedDataArray::ChangeToUTF8Encoding() {
  BOOL ok = TRUE;
  for (auto& string : m_Strings) {
    if (!string->ChangeToUTF8Encoding()) ok = FALSE;
  }
  // Set even when a string failed, so an array with no strings then also reports UTF-8.
  m_Charset = "utf-8";
  return ok;
}

CBufferEx<char> CCharsetEncodedDataArray::GetCharset() const {
  // While strings exist, the last one's charset wins over m_Charset. This is the charset Encode
  // and StringFor continue with.
  return m_Strings.empty() ? m_Charset : m_Strings.back()->GetCharset();
}

void CCharsetEncodedDataArray::Delete() {
  // Each string's destructor deletes its archive file.
  m_Strings.clear();
  m_bComplete = false;
}

CCharsetEncodedDataArray* CCharsetEncodedDataArray::CloneEmpty() const {
  auto* clone = new CCharsetEncodedDataArray();
  // Takes the effective charset from GetCharset, not m_Charset. The clone has no strings and is
  // not complete, so its first Init starts a body.
  clone->m_Charset = GetCharset();
  clone->m_nMemoryLimit = m_nMemoryLimit;
  return clone;
}

CCharsetEncodedString* CCharsetEncodedDataArray::GetPString(int index) const {
  if (index < 0 || index >= GetSize()) return nullptr;
  return m_Strings[static_cast<size_t>(index)].get();
}

void CCharsetEncodedDataArray::SetMemoryLimit(int bytes) {
  m_nMemoryLimit = bytes;
  for (auto& string : m_Strings) string->SetMemoryLimit(bytes);
}
