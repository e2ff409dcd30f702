// Unstructured field values with encoded words.
#include "family/headerdocreader/CHeaderStringTextManager.h"

void CHeaderStringTextManager::Init(std::string_view text) {
  m_value.Init(text.data(), static_cast<int>(text.size()));
}

std::unique_ptr<CHeaderTextManagerBase> CHeaderStringTextManager::Clone() const {
  // The copy carries the pieces and the remembered original text, so the clone reports the same
  // changed state.
  return std::make_unique<CHeaderStringTextManager>(*this);
}
