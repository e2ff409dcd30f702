// The full tag record.
#include "htmldocreader/amFullTag.h"

#include <algorithm>
#include <string>

#include "htmldocreader/amHTMLTag.h"
#include "htmldocreader/amTextPool.h"

// Used for a record not tied to a pool. Because the raw view points at the caller's text, the host
// texts must be built before the constructor returns.
amFullTag::amFullTag(BYTE id, BYTE closing, std::string_view raw, std::string_view inner)
    : m_id(id), m_closing(closing), m_pooledRaw(raw) {
  // The shown texts are built once, so this copy made while `m_pooledRaw` still views the caller's
  // text is the only read of it. The view is then cleared so the record keeps no pointer into text
  // it does not own.
  Shown();  // copies the raw text now
  m_pooledRaw = {};
  if (!inner.empty()) SetInnerText(inner);
}

amFullTag::amFullTag(BYTE id, BYTE closing, std::string_view raw, const TagAttributeMap& attributes,
                     amTextPool& pool)
    : m_id(id), m_closing(closing), m_pooledRaw(pool.Keep(raw)), m_pooledAttributes(pool.KeepAttributes(attributes)) {}

// `m_pooledAttributes` stays empty. Shown reads the attributes again from the pooled raw text,
// starting at `attributesFrom`.
amFullTag::amFullTag(BYTE id, BYTE closing, std::string_view raw, int32_t attributesFrom, bool closed,
                     amTextPool& pool)
    : m_id(id), m_closing(closing), m_attributesClosed(closed), m_attributesFrom(attributesFrom),
      m_pooledRaw(pool.Keep(raw)) {}

// Hosts may read one results object from several threads: the texts are built once.
amFullTag::Texts& amFullTag::Shown() const {
  // Concurrent first callers wait until one of them has built the texts. They are assembled in a
  // local and moved in at the end, so `m_shown` only ever holds complete texts.
  std::call_once(m_shownOnce, [this] {
    auto texts = std::make_unique<Texts>();
    texts->raw = CBufferEx<char>(m_pooledRaw);
    if (m_attributesFrom < 0) {
      texts->attributes = amTextPool::UnpackAttributes(m_pooledAttributes);
    } else {
      // The min turns an offset past the end into an empty text: an offset of 40 in a 10-byte raw
      // text reads no attributes rather than throwing.
      std::string text(m_pooledRaw.substr(std::min(m_pooledRaw.size(), size_t(m_attributesFrom))));
      if (m_attributesClosed) text += '>';
      texts->attributes = amHTMLTag::ReadAttributeText(text);
    }
    m_shown = std::move(texts);
  });
  return *m_shown;
}

void amFullTag::SetInnerText(std::string_view text) {
  // A text of its own becomes a fresh shared string, with a window that covers all of it.
  SetInnerText(std::make_shared<const std::string>(text), 0, text.size());
}

void amFullTag::SetInnerText(std::shared_ptr<const std::string> log, size_t start, size_t length) {
  m_innerLog = std::move(log);
  // The narrowing casts depend on the rule that a document, and so its log, stays below 2 GiB.
  m_innerStart = static_cast<uint32_t>(start);
  m_innerLength = static_cast<uint32_t>(length);
}

std::string_view amFullTag::InnerView() const {
  return m_innerLog ? std::string_view(*m_innerLog).substr(m_innerStart, m_innerLength) : std::string_view();
}

CBufferEx<char> amFullTag::GetAttribute(const char* name) const {
  // A null name yields an empty buffer, as does a name not in the map. The lookup goes through
  // GetAttributes, which builds the texts on first use.
  if (name == nullptr) return {};
  const TagAttributeMap& attributes = GetAttributes();
  auto it = attributes.find(name);
  return it == attributes.end() ? CBufferEx<char>() : CBufferEx<char>(std::string_view(it->second));
}
