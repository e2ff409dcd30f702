// The common part of every entry of the file-type table: a file type or a group.
#pragma once

#include <string>

class CFileClassification {
 public:
  enum Kind { kFileType = 1, kTypeGroup = 2 };

  CFileClassification(Kind kind, std::wstring name) : m_kind(kind), m_name(std::move(name)) {}
  virtual ~CFileClassification() = default;
  CFileClassification(const CFileClassification&) = delete;
  CFileClassification& operator=(const CFileClassification&) = delete;

  Kind GetKind() const { return m_kind; }
  const std::wstring& GetName() const { return m_name; }
  const std::wstring& GetDescription() const { return m_description; }
  void SetDescription(const std::wstring& text) { m_description = text; }

 private:
  Kind m_kind;
  std::wstring m_name;
  std::wstring m_description;
};
