// A list of domains, e-mail addresses or IP address texts (exclusion lists, DNS blacklist servers, the
// substituted domains of a protected domain): a vector of wide strings with the look-ups the policy and
// the settings pages use. Exact comparisons unless the name ends in "i" or says "NoCase".
#pragma once

#include <string>
#include <vector>

class DomainList : public std::vector<std::wstring> {
 public:
  DomainList() = default;
  DomainList(std::initializer_list<std::wstring> values) : std::vector<std::wstring>(values) {}

  // The first entry equal to the value, or end().
  iterator find(const std::wstring& value);
  const_iterator find(const std::wstring& value) const;
  // Erases the first entry equal to the value; false when there is none.
  bool remove(const std::wstring& value);
  // Replaces the first entry equal to oldValue; false when there is none.
  bool replace(const std::wstring& oldValue, const std::wstring& newValue);
  bool isValuePresent(const std::wstring& value) const;
  // Case-blind presence.
  bool isValuePresenti(const std::wstring& value) const;
  // Whether the text is a sub-domain of some entry. For a text with "@" its domain (after the last
  // "@") is tested; an entry with a leading "." counts without it.
  bool isEntrySubDomainOf(const std::wstring& text) const;

  // Whether `domain` lies strictly below `parent` ("a.example.com" below "example.com"), ignoring case;
  // a leading "." of the parent is ignored. A domain is not a sub-domain of itself.
  static bool isSubDomain(const std::wstring& domain, const std::wstring& parent);
};
