// The results object: bounded text buffers, case-blind unique lists, owned records.
#include "htmldocreader/CParserResults.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>

#include "htmldocreader/amTagTable.h"

namespace {

std::string LowerKey(std::string_view text) {
  std::string key(text);
  std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
  return key;
}

// Room for `bytes` bytes plus a zero byte that is never written, so the text is always terminated.
std::unique_ptr<char[]> ZeroBuffer(int32_t bytes) { return std::unique_ptr<char[]>(new char[size_t(bytes) + 1]()); }

// Sizes stay below INT32_MAX with the byte the appenders may add.
int32_t ClampSize(int size) { return std::clamp(size, 0, INT32_MAX - 2); }

}  // namespace

CParserResults::CParserResults(int declaredSize)
    : CParserBase("HTMLParser"),
      m_declaredSize(ClampSize(declaredSize)),
      m_capacity(m_declaredSize + 1),
      m_text(ZeroBuffer(m_capacity)),
      m_hidden(ZeroBuffer(m_capacity)) {}

CParserResults::~CParserResults() = default;

BOOL CParserResults::SetText(const CBufferEx<char>& text) {
  if (text.GetLength() > m_declaredSize) return FALSE;
  std::memset(m_text.get(), 0, size_t(m_capacity));
  std::memcpy(m_text.get(), text.GetData(), size_t(text.GetLength()));
  m_textLength = text.GetLength();
  return TRUE;
}

void CParserResults::ReplaceTextTail(int from, std::string_view tail) {
  from = std::clamp(from, 0, m_textLength);
  size_t keep = std::min(tail.size(), size_t(m_textLength - from));
  std::memcpy(m_text.get() + from, tail.data(), keep);
  std::memset(m_text.get() + from + keep, 0, size_t(m_textLength - from) - keep);
  m_textLength = from + static_cast<int>(keep);
}

BOOL CParserResults::AddURL(const CBufferEx<char>& url) {
  if (!m_urlFinder) m_urlFinder = std::make_unique<CTextUrlParserResults>();
  m_urlFinder->AddToURLText(url);
  if (m_urlKeys.insert(LowerKey(url.View())).second) m_urls.emplace_back(url.View());
  return TRUE;
}

int CParserResults::GetURLCount() const { return static_cast<int>(m_urls.size()); }

CBufferEx<char> CParserResults::GetURL(int index) const {
  if (index < 0 || index >= GetURLCount()) return {};
  std::string url = m_urls[size_t(index)];
  url.erase(std::remove_if(url.begin(), url.end(), [](char c) { return c == '\r' || c == '\n'; }), url.end());
  return CBufferEx<char>(std::string_view(url));
}

BOOL CParserResults::AddTag(ITagBase* tag) {
  if (tag != nullptr) m_tags.emplace_back(tag);
  return TRUE;
}

int CParserResults::GetTagCount() const { return static_cast<int>(m_tags.size()); }

ITagBase* CParserResults::GetTag(int index) const {
  return index < 0 || index >= GetTagCount() ? nullptr : m_tags[size_t(index)].get();
}

void CParserResults::AddColor(const char* color) {
  if (color == nullptr) return;
  if (m_colorKeys.insert(LowerKey(color)).second) m_colors.emplace_back(color);
}

int CParserResults::GetColorCount() const { return static_cast<int>(m_colors.size()); }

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
    auto text = ZeroBuffer(capacity);
    auto hidden = ZeroBuffer(capacity);
    std::memcpy(text.get(), m_text.get(), size_t(m_textLength));
    std::memcpy(hidden.get(), m_hidden.get(), size_t(m_hiddenLength));
    m_text = std::move(text);
    m_hidden = std::move(hidden);
    m_capacity = capacity;
  }
  m_declaredSize = n;
}
