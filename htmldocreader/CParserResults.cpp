// The results object: bounded text buffers, case-blind unique lists, owned records.
#include "htmldocreader/CParserResults.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>

#include "htmldocreader/AsciiText.h"
#include "htmldocreader/amTagTable.h"

namespace {

// Room for `bytes` bytes and the terminator, which is the only byte set.
amTextBuffer TextBuffer(int32_t bytes) { return amTextBuffer(size_t(bytes) + 1); }

// Sizes stay below INT32_MAX with the byte the appenders may add.
int32_t ClampSize(int size) { return std::clamp(size, 0, INT32_MAX - 2); }

}  // namespace

// Each buffer gets m_capacity + 1 bytes, i.e. declared size + 2, because Append accepts a byte
// while the length is at most the declared size and then writes a terminator after it. For
// example, a declared size of 10 gives 12-byte buffers, holding up to 11 bytes of text plus the
// terminator.
CParserResults::CParserResults(int declaredSize)
    : CParserBase("HTMLParser"),
      m_declaredSize(ClampSize(declaredSize)),
      m_capacity(m_declaredSize + 1),
      m_text(TextBuffer(m_capacity)),
      m_hidden(TextBuffer(m_capacity)),
      m_recordTexts(size_t(m_declaredSize)) {}

CParserResults::~CParserResults() = default;

// SetText takes at most the declared size, one byte less than the appenders allow. Longer text
// returns FALSE and leaves the visible text as it was; the hidden text is never touched.
BOOL CParserResults::SetText(const CBufferEx<char>& text) {
  if (text.GetLength() > m_declaredSize) return FALSE;
  std::memcpy(m_text.get(), text.GetData(), size_t(text.GetLength()));
  m_textLength = text.GetLength();
  m_text[m_textLength] = '\0';
  return TRUE;
}

// `from` is clamped to the current length and the tail is cut to the bytes it replaces, so the
// text never grows. With length 20 and from 15, an 8-byte tail keeps 5 bytes (length stays 20) and
// a 2-byte tail leaves length 17.
void CParserResults::ReplaceTextTail(int from, std::string_view tail) {
  from = std::clamp(from, 0, m_textLength);
  size_t keep = std::min(tail.size(), size_t(m_textLength - from));
  std::memcpy(m_text.get() + from, tail.data(), keep);
  m_textLength = from + static_cast<int>(keep);
  m_text[m_textLength] = '\0';
}

BOOL CParserResults::AddURL(const CBufferEx<char>& url) {
  // The URL finder is made on the first URL; each URL feeds both the finder's text and the
  // case-blind list.
  if (!m_urlFinder) m_urlFinder = std::make_unique<CTextUrlParserResults>();
  m_urlFinder->AddToURLText(url);
  m_urls.Add(url.View());
  return TRUE;
}

int CParserResults::GetURLCount() const { return static_cast<int>(m_urls.Size()); }

CBufferEx<char> CParserResults::GetURL(int index) const {
  if (index < 0 || index >= GetURLCount()) return {};
  // CR and LF are removed from the returned copy only; the stored entry keeps them.
  std::string url = m_urls[size_t(index)];
  url.erase(std::remove_if(url.begin(), url.end(), [](char c) { return c == '\r' || c == '\n'; }), url.end());
  return CBufferEx<char>(std::string_view(url));
}

BOOL CParserResults::AddTag(ITagBase* tag) {
  // A null tag is ignored yet reports success. A non-null tag becomes owned by this object and is
  // also listed in m_tags in the order added.
  if (tag == nullptr) return TRUE;
  m_ownTags.emplace_back(tag);
  m_tags.push_back(tag);
  return TRUE;
}

void CParserResults::AddBaseRecord(BYTE id, BYTE closing) {
  if (closing > 1) {  // not a flag the parser gives: a record of its own
    m_tags.push_back(&m_baseRecords.emplace_back(id, closing));
    return;
  }
  // Closing values 0 and 1 share one record per pair; id 255 with closing 1 uses slot 511, the
  // array's last. Deque growth keeps earlier records in place, so the stored pointers stay valid.
  amTagBase*& shared = m_sharedBase[size_t(id) * 2 + closing];
  if (shared == nullptr) shared = &m_baseRecords.emplace_back(id, closing);
  m_tags.push_back(shared);
}

void CParserResults::AddRawRecord(BYTE id, BYTE closing, std::string_view raw) {
  m_tags.push_back(&m_rawRecords.emplace_back(id, closing, raw, m_recordTexts));
}

amFullTag* CParserResults::AddFullRecord(BYTE id, BYTE closing, std::string_view raw,
                                         const TagAttributeMap& attributes) {
  amFullTag* record = &m_fullRecords.emplace_back(id, closing, raw, attributes, m_recordTexts);
  m_tags.push_back(record);
  return record;
}

amFullTag* CParserResults::AddFullRecord(BYTE id, BYTE closing, std::string_view raw, int32_t attributesFrom,
                                         bool closed) {
  amFullTag* record = &m_fullRecords.emplace_back(id, closing, raw, attributesFrom, closed, m_recordTexts);
  m_tags.push_back(record);
  return record;
}

int CParserResults::GetTagCount() const { return static_cast<int>(m_tags.size()); }

ITagBase* CParserResults::GetTag(int index) const {
  // An index out of range gives nullptr instead of failing.
  return index < 0 || index >= GetTagCount() ? nullptr : m_tags[size_t(index)];
}

void CParserResults::AddColor(const char* color) {
  // A null colour is ignored.
  if (color == nullptr) return;
  m_colors.Add(color);
}

int CParserResults::GetColorCount() const { return static_cast<int>(m_colors.Size()); }

CBufferEx<char> CParserResults::GetColor(int index) const {
  if (index < 0 || index >= GetColorCount()) return {};
  return CBufferEx<char>(std::string_view(m_colors[size_t(index)]));
}

CBufferEx<char> CParserResults::GetTagName(int id) const { return CBufferEx<char>(amTagTable::Name(id)); }

int CParserResults::GetTagIndex(const char* name) const { return name == nullptr ? -1 : amTagTable::IdOf(name); }

int CParserResults::GetTagKind(int id) const { return amTagTable::KindOf(id); }

void CParserResults::ResizeBuffers(int n) {
  n = ClampSize(n);
  // The appenders store up to n + 1 bytes, so n + 1 is the room needed.
  if (m_capacity < n + 1) {
    int32_t capacity = n + 1;
    auto text = TextBuffer(capacity);
    auto hidden = TextBuffer(capacity);
    std::memcpy(text.get(), m_text.get(), size_t(m_textLength) + 1);
    std::memcpy(hidden.get(), m_hidden.get(), size_t(m_hiddenLength) + 1);
    m_text = std::move(text);
    m_hidden = std::move(hidden);
    m_capacity = capacity;
  }
  m_declaredSize = n;
}
