// Look-ups over a list of domains; see DomainList.h.
#include "family/sysconfig/DomainList.h"

#include <algorithm>

#include "family/sysconfig/ItemCodec.h"

// This is a linear, exact, case-sensitive search, and when entries repeat the first match wins.
DomainList::iterator DomainList::find(const std::wstring& value) { return std::find(begin(), end(), value); }

DomainList::const_iterator DomainList::find(const std::wstring& value) const {
  return std::find(begin(), end(), value);
}

// Only the first equal entry is erased; later duplicates stay.
bool DomainList::remove(const std::wstring& value) {
  const iterator it = find(value);
  if (it == end()) return false;
  erase(it);
  return true;
}

bool DomainList::replace(const std::wstring& oldValue, const std::wstring& newValue) {
  const iterator it = find(oldValue);
  if (it == end()) return false;
  *it = newValue;
  return true;
}

bool DomainList::isValuePresent(const std::wstring& value) const { return find(value) != end(); }

// This is like isValuePresent but uses EqualsNoCase, so "Example.COM" matches "example.com".
bool DomainList::isValuePresenti(const std::wstring& value) const {
  return std::any_of(begin(), end(), [&](const std::wstring& entry) { return sysconfig::EqualsNoCase(entry, value); });
}

bool DomainList::isEntrySubDomainOf(const std::wstring& text) const {
  const size_t at = text.rfind(L'@');
  const std::wstring domain = at == std::wstring::npos ? text : text.substr(at + 1);
  return std::any_of(begin(), end(), [&](const std::wstring& entry) { return isSubDomain(domain, entry); });
}

bool DomainList::isSubDomain(const std::wstring& domain, const std::wstring& parent) {
  const std::wstring base = !parent.empty() && parent[0] == L'.' ? parent.substr(1) : parent;
  // The domain must be longer than the base plus its dot, so equal or shorter domains fail, as
  // does an empty base.
  if (base.empty() || domain.size() <= base.size() + 1) return false;
  // For "a.example.com" (13) under "example.com" (11), dot is 13 - 11 - 1 = 1, the position of the
  // separating dot.
  const size_t dot = domain.size() - base.size() - 1;
  return domain[dot] == L'.' && sysconfig::EqualsNoCase(domain.substr(dot + 1), base);
}
