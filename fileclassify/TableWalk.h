// The walk of the enumerators over a table's group and type names, in name order. The walk shares the table,
// so it stays valid after the classifier object that made it is gone.
#pragma once

#include <memory>

#include "fileclassify/FileTypeTable.h"
#include "platform/com/Bstr.h"

class TableWalk {
 public:
  explicit TableWalk(std::shared_ptr<const FileTypeTable> table);

  // The next entry's name, description and kind; S_FALSE at the end.
  HRESULT Next(BSTR* pbszName, BSTR* pbszDescription, LONG* pKind);
  void Reset();
  // The file type Next returned last, or null (a group, or nothing returned yet).
  const CFileType* CurrentType() const;

 private:
  std::shared_ptr<const FileTypeTable> m_table;
  FileTypeTable::NameMap::const_iterator m_next;
  const CFileClassification* m_current = nullptr;
};

// A new BSTR of `text` into *out; E_OUTOFMEMORY when it cannot be made.
HRESULT GiveText(const std::wstring& text, BSTR* out);
