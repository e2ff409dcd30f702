// The document-decomposition enumerator's methods.
#include "fileclassify/CEnumDocumentDecompositionFileTypes.h"

#include "fileclassify/CFileType.h"

// The out string is cleared first, so it stays null on S_FALSE. S_FALSE means the walk has no
// current file type; otherwise the type's document-decomposition group is handed out.
HRESULT CEnumDocumentDecompositionFileTypes::GetGroup(BSTR* pbszGroup) {
  if (pbszGroup == nullptr) return E_INVALIDARG;
  *pbszGroup = nullptr;
  const CFileType* type = m_walk.CurrentType();
  if (type == nullptr) return S_FALSE;
  return GiveText(type->decompositionGroupName, pbszGroup);
}
