// Plain 8-bit field values.
#include "family/headerdocreader/CStringTextManager.h"

// The copy lets IsChanged detect writes made through GetValue or GetStringBuffer.
void CStringTextManager::Init(std::string_view text) {
  m_value = CBufferEx<char>(text);
  m_original = m_value;
}

std::unique_ptr<CHeaderTextManagerBase> CStringTextManager::Clone() const {
  return std::make_unique<CStringTextManager>(*this);
}
