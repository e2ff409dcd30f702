// Directory entry and search template; see CLDAPResult.h.
#include "family/kyrldap/CLDAPResult.h"

#include "platform/win/NameChars.h"

void CLDAPResult::AddAttribute(const CLDAPAttribute& attribute) {
  for (CLDAPAttribute& held : m_Attributes) {
    // Names are compared ASCII case-insensitively, so "Mail" added after "mail" extends the
    // existing attribute instead of adding a second one.
    if (!namechars::EqualNoCaseAscii(held.GetName().GetString(), attribute.GetName().GetString())) continue;
    // The new values are appended after the held ones, keeping the held values first.
    for (const CString& value : attribute.GetValues()) held.AddValue(value);
    return;
  }
  m_Attributes.push_back(attribute);
}

const CLDAPAttribute* CLDAPResult::FindAttribute(const wchar_t* name) const {
  for (const CLDAPAttribute& held : m_Attributes) {
    // The first attribute of matching name is returned; AddAttribute keeps names unique, so there
    // is at most one.
    if (namechars::EqualNoCaseAscii(held.GetName().GetString(), name)) return &held;
  }
  return nullptr;
}

const wchar_t* CLDAPResult::GetEmailAddress() const {
  const CLDAPAttribute* mail = FindAttribute(L"mail");
  // The first value is taken as the address even when the entry holds several.
  return mail == nullptr ? nullptr : mail->GetFirstValue();
}

const wchar_t* CLDAPResult::GetAttributeValue(const wchar_t* name) const {
  // A null name is answered with null rather than passed on to the comparison.
  if (name == nullptr) return nullptr;
  const CLDAPAttribute* attribute = FindAttribute(name);
  return attribute == nullptr ? nullptr : attribute->GetFirstValue();
}

int CLDAPResult::GetObjectType(const CLDAPProfile* profile) const {
  static const wchar_t* const kPersonClasses[] = {L"person", L"organizationalPerson", L"inetOrgPerson", L"user"};
  static const wchar_t* const kGroupClasses[] = {L"group", L"groupOfNames", L"groupOfUniqueNames"};
  const CLDAPAttribute* classes = FindAttribute(L"objectClass");
  if (classes == nullptr) return OBJECT_OTHER;
  bool group = false;
  // A person class wins as soon as it is seen; a group class only raises a flag, so ["group",
  // "user"] gives OBJECT_PERSON, while ["top", "groupOfNames"] gives OBJECT_GROUP.
  for (const CString& value : classes->GetValues()) {
    for (const wchar_t* person : kPersonClasses) {
      if (namechars::EqualNoCaseAscii(value.GetString(), person)) return OBJECT_PERSON;
    }
    for (const wchar_t* groupClass : kGroupClasses) {
      if (namechars::EqualNoCaseAscii(value.GetString(), groupClass)) group = true;
    }
    // The profile's group class is an extra group name; a null profile or an empty name adds none.
    if (profile != nullptr && !profile->GetGroupObjectName().IsEmpty() &&
        namechars::EqualNoCaseAscii(value.GetString(), profile->GetGroupObjectName().GetString())) {
      group = true;
    }
  }
  return group ? OBJECT_GROUP : OBJECT_OTHER;
}
