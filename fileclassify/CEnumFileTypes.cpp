// The file-type enumerator's methods.
#include "fileclassify/CEnumFileTypes.h"

#include "fileclassify/CFileType.h"

// The out string is cleared before the lookup, so it is null whenever S_FALSE is returned for a
// walk with no current file type.
HRESULT CEnumFileTypes::GetGroup(BSTR* pbszGroup) {
  if (pbszGroup == nullptr) return E_INVALIDARG;
  *pbszGroup = nullptr;
  const CFileType* type = m_walk.CurrentType();
  if (type == nullptr) return S_FALSE;
  return GiveText(type->groupName, pbszGroup);
}

// All four out parameters are required. Only the extension string is cleared up front, so on
// S_FALSE the three flags keep whatever the caller held. Each flag comes back as 1 or 0. The
// extensions are passed as stored, each followed by "; ".
HRESULT CEnumFileTypes::GetDetails(LONG* pHasMagicNumbers, LONG* pHasClsids, LONG* pHasLogicObjects,
                                   BSTR* pbszExtensions) {
  if (pHasMagicNumbers == nullptr || pHasClsids == nullptr || pHasLogicObjects == nullptr ||
      pbszExtensions == nullptr) {
    return E_INVALIDARG;
  }
  *pbszExtensions = nullptr;
  const CFileType* type = m_walk.CurrentType();
  if (type == nullptr) return S_FALSE;
  *pHasMagicNumbers = type->hasMagicNumbers ? 1 : 0;
  *pHasClsids = type->hasClsid ? 1 : 0;
  *pHasLogicObjects = type->hasLogicObjects ? 1 : 0;
  return GiveText(type->extensionList, pbszExtensions);
}
