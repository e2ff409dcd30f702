// Directory entry and search template; see CLDAPResult.h.
#include "family/kyrldap/CLDAPResult.h"

#include <cwchar>

void CLDAPResult::AddAttribute(const CLDAPAttribute& attribute) {
  for (CLDAPAttribute& held : m_Attributes) {
    if (wcscasecmp(held.GetName().GetString(), attribute.GetName().GetString()) != 0) continue;
    for (const CString& value : attribute.GetValues()) held.AddValue(value);
    return;
  }
  m_Attributes.push_back(attribute);
}

const CLDAPAttribute* CLDAPResult::FindAttribute(const wchar_t* name) const {
  for (const CLDAPAttribute& held : m_Attributes) {
    if (wcscasecmp(held.GetName().GetString(), name) == 0) return &held;
  }
  return nullptr;
}

const wchar_t* CLDAPResult::GetEmailAddress() const {
  const CLDAPAttribute* mail = FindAttribute(L"mail");
  return mail == nullptr ? nullptr : mail->GetFirstValue();
}
