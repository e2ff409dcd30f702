// The full tag record.
#include "htmldocreader/amFullTag.h"

amFullTag::amFullTag(BYTE id, BYTE closing, std::string_view raw, std::string_view inner)
    : m_id(id), m_closing(closing), m_raw(raw) {
  if (!inner.empty()) SetInnerText(inner);
}

void amFullTag::SetInnerText(std::string_view text) {
  SetInnerText(std::make_shared<const std::string>(text), 0, text.size());
}

void amFullTag::SetInnerText(std::shared_ptr<const std::string> log, size_t start, size_t length) {
  m_innerLog = std::move(log);
  m_innerStart = start;
  m_innerLength = length;
}

std::string_view amFullTag::InnerView() const {
  return m_innerLog ? std::string_view(*m_innerLog).substr(m_innerStart, m_innerLength) : std::string_view();
}

CBufferEx<char> amFullTag::GetAttribute(const char* name) const {
  if (name == nullptr) return {};
  auto it = m_attributes.find(name);
  return it == m_attributes.end() ? CBufferEx<char>() : CBufferEx<char>(std::string_view(it->second));
}
