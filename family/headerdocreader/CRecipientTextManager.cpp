// Single-address field values.
#include "family/headerdocreader/CRecipientTextManager.h"

#include <vector>

#include "family/headerdocreader/AddressParser.h"

// Only the first mailbox is kept, and an empty list gives an empty recipient. The delimiter is
// cleared before the copy is taken, so a list's ',' never counts as a change.
void CRecipientTextManager::Init(std::string_view text) {
  std::vector<CRecipient> list;
  headerdoc::ParseAddressList(text, list);
  m_value = list.empty() ? CRecipient() : list.front();
  m_value.SetRecipientDelimiter(0);
  m_original = m_value;
  m_text = CBufferEx<char>(text);
}

// A changed value is written as a list of exactly one mailbox.
CBufferEx<char> CRecipientTextManager::GetText() const {
  if (!IsChanged()) return m_text;
  std::vector<CRecipient> one{m_value};
  std::string text = headerdoc::FormatAddressList(one);
  return CBufferEx<char>(text.data(), static_cast<int>(text.size()));
}

std::unique_ptr<CHeaderTextManagerBase> CRecipientTextManager::Clone() const {
  return std::make_unique<CRecipientTextManager>(*this);
}
