// A protected domain and the further domain names under which the same mailboxes are reached (checked
// together by directory-harvest detection). Encoded "primary;substitute;substitute...", which is also
// the ";"-separated group the receive service's substitution lookup reads.
#pragma once

#include <string>

#include "family/sysconfig/DomainList.h"

class DomainSubstitution {
 public:
  DomainSubstitution() = default;
  DomainSubstitution(const std::wstring& primaryDomain, const DomainList& substitutedDomains);
  // From the encoded form; throws ConfigException(INVALID_FORMAT) for an empty text.
  explicit DomainSubstitution(const std::wstring& encoded);

  const std::wstring& getPrimaryDomain() const { return m_primaryDomain; }
  void setPrimaryDomain(const std::wstring& primaryDomain) { m_primaryDomain = primaryDomain; }
  const DomainList& getSubstitutedDomains() const { return m_substitutedDomains; }
  void setSubstitutedDomains(const DomainList& substitutedDomains) { m_substitutedDomains = substitutedDomains; }

  void encode(std::wstring& out) const;
  bool operator==(const DomainSubstitution& other) const = default;

 private:
  std::wstring m_primaryDomain;
  DomainList m_substitutedDomains;
};
