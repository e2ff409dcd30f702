// One attribute of a directory entry: its name and its values as wide text. A search template holds the
// attribute a search matches on; a search result holds the attributes the server returned.
#pragma once

#include <string>
#include <vector>

#include "platform/afx/CString.h"

class CLDAPAttribute {
 public:
  CLDAPAttribute() = default;
  explicit CLDAPAttribute(const CString& name) : m_strName(name) {}

  void SetName(const CString& name) { m_strName = name; }
  const CString& GetName() const { return m_strName; }
  void AddValue(const CString& value) { m_Values.push_back(value); }
  const std::vector<CString>& GetValues() const { return m_Values; }
  // The first value; null when the attribute has none.
  const wchar_t* GetFirstValue() const { return m_Values.empty() ? nullptr : m_Values.front().GetString(); }

 private:
  CString m_strName;
  std::vector<CString> m_Values;
};
