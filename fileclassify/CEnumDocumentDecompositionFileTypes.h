// The document-decomposition enumerator: every group and file type name of the table with its
// document-decomposition group. Made only by the classifier object.
#pragma once

#include "fileclassify/TableEnumerator.h"

class CEnumDocumentDecompositionFileTypes final
    : public TableEnumerator<IEnumDocumentDecompositionFileTypes, IID_IEnumDocumentDecompositionFileTypes> {
 public:
  static HRESULT Make(std::shared_ptr<const FileTypeTable> table, REFIID riid, void** ppv) {
    return MakeOf<CEnumDocumentDecompositionFileTypes>(std::move(table), riid, ppv);
  }

  HRESULT GetGroup(BSTR* pbszGroup) override;

 private:
  friend TableEnumerator;
  explicit CEnumDocumentDecompositionFileTypes(std::shared_ptr<const FileTypeTable> table)
      : TableEnumerator(std::move(table)) {}
};
