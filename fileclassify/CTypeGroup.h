// A type group or a document-decomposition group of the table, with its member file types by name.
#pragma once

#include <map>

#include "fileclassify/CFileClassification.h"
#include "fileclassify/NoCaseLess.h"

class CFileType;

class CTypeGroup : public CFileClassification {
 public:
  CTypeGroup(std::wstring name, bool decomposition)
      : CFileClassification(kTypeGroup, std::move(name)), m_decomposition(decomposition) {}

  bool IsDecompositionGroup() const { return m_decomposition; }
  void AddMember(CFileType* type);
  bool HasMember(const std::wstring& typeName) const { return m_members.count(typeName) != 0; }

 private:
  bool m_decomposition;
  std::map<std::wstring, CFileType*, NoCaseLess> m_members;  // not owned
};
