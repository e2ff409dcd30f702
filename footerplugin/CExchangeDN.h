// One Exchange-style distinguished-name address ("/o=Org/ou=Site/cn=Recipients/cn=jdoe") and the three parts
// the footer rule matches on: organisation, organisational unit and the last common name. Tags are
// recognised in upper case ("/O=") or lower case ("/o="), the upper form first; mixed forms are not tags.
#pragma once

#include "platform/afx/CString.h"

class CExchangeDN {
 public:
  explicit CExchangeDN(const CString& dn);

  // Empty when the address has no such element.
  const CString& GetOrganisation() const { return m_strOrganisation; }
  const CString& GetOrgUnit() const { return m_strOrgUnit; }
  const CString& GetCommonName() const { return m_strCommonName; }

 private:
  static CString FirstValue(const CString& dn, const wchar_t* upperTag, const wchar_t* lowerTag);
  static CString LastValue(const CString& dn, const wchar_t* upperTag, const wchar_t* lowerTag);

  CString m_strOrganisation;
  CString m_strOrgUnit;
  CString m_strCommonName;
};
