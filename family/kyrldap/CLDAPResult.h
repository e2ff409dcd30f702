// One directory entry as a search returns it (distinguished name and attributes), or, handed to a search,
// the template whose attributes the search matches (see ILDAPProvider::Search). Owns its attributes.
#pragma once

#include <vector>

#include "family/kyrldap/CLDAPAttribute.h"
#include "platform/afx/CString.h"

class CLDAPResult {
 public:
  CLDAPResult() = default;

  void SetDN(const CString& dn) { m_strDN = dn; }
  const CString& GetDN() const { return m_strDN; }
  // Appends a copy; an attribute of a name already held gains the new values instead.
  void AddAttribute(const CLDAPAttribute& attribute);
  const std::vector<CLDAPAttribute>& GetAttributes() const { return m_Attributes; }
  // Name compared without regard to case; null when absent.
  const CLDAPAttribute* FindAttribute(const wchar_t* name) const;
  // The first "mail" value; null when the entry has none.
  const wchar_t* GetEmailAddress() const;

 private:
  CString m_strDN;
  std::vector<CLDAPAttribute> m_Attributes;
};
