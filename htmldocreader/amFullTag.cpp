// The full tag record.
#include "htmldocreader/amFullTag.h"

amFullTag::amFullTag(BYTE id, BYTE closing, std::string_view raw, std::string_view inner)
    : m_id(id), m_closing(closing), m_raw(raw), m_inner(inner) {}

CBufferEx<char> amFullTag::GetAttribute(const char* name) const {
  if (name == nullptr) return {};
  auto it = m_attributes.find(name);
  return it == m_attributes.end() ? CBufferEx<char>() : CBufferEx<char>(std::string_view(it->second));
}
