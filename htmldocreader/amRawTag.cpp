// The raw tag record.
#include "htmldocreader/amRawTag.h"

#include "htmldocreader/amTextPool.h"

amRawTag::amRawTag(BYTE id, BYTE closing, std::string_view raw) : m_id(id), m_closing(closing), m_pooledRaw(raw) {
  GetRawText();  // copies the raw text now
  m_pooledRaw = {};
}

amRawTag::amRawTag(BYTE id, BYTE closing, std::string_view raw, amTextPool& pool)
    : m_id(id), m_closing(closing), m_pooledRaw(pool.Keep(raw)) {}

// Hosts may read one results object from several threads: the buffer is built once.
const CBufferEx<char>& amRawTag::GetRawText() const {
  std::call_once(m_shownOnce, [this] { m_shown = std::make_unique<CBufferEx<char>>(m_pooledRaw); });
  return *m_shown;
}
