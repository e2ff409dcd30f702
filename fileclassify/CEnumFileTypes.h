// The file-type enumerator: every group and file type name of the table with its type group and details.
#pragma once

#include "fileclassify/TableEnumerator.h"

class CEnumFileTypes final : public TableEnumerator<IEnumFileTypes, IID_IEnumFileTypes> {
 public:
  // A new enumerator (count 1) answering `riid` into *ppv.
  static HRESULT Make(std::shared_ptr<const FileTypeTable> table, REFIID riid, void** ppv) {
    return MakeOf<CEnumFileTypes>(std::move(table), riid, ppv);
  }

  HRESULT GetGroup(BSTR* pbszGroup) override;
  HRESULT GetDetails(LONG* pHasMagicNumbers, LONG* pHasClsids, LONG* pHasLogicObjects, BSTR* pbszExtensions) override;

 private:
  friend TableEnumerator;
  explicit CEnumFileTypes(std::shared_ptr<const FileTypeTable> table) : TableEnumerator(std::move(table)) {}
};
