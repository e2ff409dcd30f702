// Name-order walk over the table.
#include "fileclassify/TableWalk.h"

#include "fileclassify/CFileType.h"

HRESULT GiveText(const std::wstring& text, BSTR* out) {
  *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

// m_next is taken from m_table after the move, which works because m_table is declared before
// m_next, so the iterator points into the table this walk keeps alive.
TableWalk::TableWalk(std::shared_ptr<const FileTypeTable> table)
    : m_table(std::move(table)), m_next(m_table->Names().begin()) {}

HRESULT TableWalk::Next(BSTR* pbszName, BSTR* pbszDescription, LONG* pKind) {
  if (pbszName == nullptr || pbszDescription == nullptr || pKind == nullptr) return E_INVALIDARG;
  *pbszName = *pbszDescription = nullptr;
  if (m_next == m_table->Names().end()) {
    m_current = nullptr;
    return S_FALSE;
  }
  // m_current is set and m_next advanced before the texts are made, so CurrentType names this
  // entry even when Next returns E_OUTOFMEMORY.
  m_current = m_next->second;
  ++m_next;
  *pKind = m_current->GetKind();
  if (FAILED(GiveText(m_current->GetName(), pbszName)) ||
      FAILED(GiveText(m_current->GetDescription(), pbszDescription))) {
    // Only the name can be held here; when the name itself failed it is already null.
    SysFreeString(*pbszName);
    *pbszName = nullptr;
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

void TableWalk::Reset() {
  m_next = m_table->Names().begin();
  m_current = nullptr;
}

const CFileType* TableWalk::CurrentType() const {
  return m_current != nullptr && m_current->GetKind() == CFileClassification::kFileType
             ? static_cast<const CFileType*>(m_current)
             : nullptr;
}
