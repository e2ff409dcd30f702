// One directory entry as a search returns it (distinguished name and attributes), or, handed to a search,
// the template whose attributes the search matches (see ILDAPProvider::Search). Owns its attributes.
#pragma once

#include <vector>

#include "family/kyrldap/CLDAPAttribute.h"
#include "family/kyrldap/CLDAPProfile.h"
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
  // The first value of the attribute (name compared without regard to case); null when the entry has none.
  const wchar_t* GetAttributeValue(const wchar_t* name) const;

  // What kind of entry this is, by its "objectClass" values (which a search asks for): a person
  // (person, organizationalPerson, inetOrgPerson, user) is 0, a group (the profile's group object class,
  // group, groupOfNames, groupOfUniqueNames) 1, anything else, or an entry without object classes, 2.
  enum ObjectType { OBJECT_PERSON = 0, OBJECT_GROUP = 1, OBJECT_OTHER = 2 };
  int GetObjectType(const CLDAPProfile* profile) const;

 private:
  CString m_strDN;
  std::vector<CLDAPAttribute> m_Attributes;
};
