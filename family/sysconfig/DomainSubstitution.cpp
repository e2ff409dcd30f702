// A domain substitution group; see DomainSubstitution.h.
#include "family/sysconfig/DomainSubstitution.h"

#include "family/sysconfig/ConfigException.h"
#include "family/sysconfig/ItemCodec.h"

DomainSubstitution::DomainSubstitution(const std::wstring& primaryDomain, const DomainList& substitutedDomains)
    : m_primaryDomain(primaryDomain), m_substitutedDomains(substitutedDomains) {}

// An empty text is refused before fields[0] is read. Otherwise the first field becomes the primary
// domain and every further field a substituted domain.
DomainSubstitution::DomainSubstitution(const std::wstring& encoded) {
  if (encoded.empty()) {
    throw ConfigException(ConfigException::INVALID_FORMAT, "UNKNOWN", 0, L"Empty domain substitution");
  }
  std::vector<std::wstring> fields = sysconfig::SplitFields(encoded);
  m_primaryDomain = fields[0];
  m_substitutedDomains.assign(fields.begin() + 1, fields.end());
}

void DomainSubstitution::encode(std::wstring& out) const {
  // The primary domain leads and the substituted domains follow in order, the layout the
  // constructor splits back. With none, only the primary is written.
  std::vector<std::wstring> fields{m_primaryDomain};
  fields.insert(fields.end(), m_substitutedDomains.begin(), m_substitutedDomains.end());
  out = sysconfig::JoinFields(fields);
}
