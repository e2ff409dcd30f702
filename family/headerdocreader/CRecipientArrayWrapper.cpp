// Address-list field values.
#include "family/headerdocreader/CRecipientArrayWrapper.h"

// The parsed list is copied so that IsChanged can compare against it, and the raw text is kept so
// it can be written back.
void CRecipientArrayWrapper::Init(std::string_view text) {
  m_data.Parse(text);
  m_original = m_data;
  m_text = CBufferEx<char>(text);
}

// An unchanged list returns its original bytes, with their folding, and only a changed one is
// formatted again.
CBufferEx<char> CRecipientArrayWrapper::GetText() const { return IsChanged() ? m_data.Format() : m_text; }

std::unique_ptr<CHeaderTextManagerBase> CRecipientArrayWrapper::Clone() const {
  return std::make_unique<CRecipientArrayWrapper>(*this);
}
