// A blacklist entry; see BlackListedDomain.h.
#include "family/sysconfig/BlackListedDomain.h"

#include "family/sysconfig/ItemCodec.h"

BlackListedDomain::BlackListedDomain(const std::wstring& domain, const std::wstring& comment)
    : m_domain(domain), m_comment(comment) {}

// This uses the same two-field form that encode writes. fields[0] and fields[1] are read only
// after the count check against 2 has passed.
BlackListedDomain::BlackListedDomain(const std::wstring& encoded) {
  const std::vector<std::wstring> fields = sysconfig::SplitFields(encoded);
  sysconfig::RequireFieldCount(fields, 2, L"Blacklist entry");
  m_domain = fields[0];
  m_comment = fields[1];
}

// The comment is always joined as the second field, even when empty, which keeps the two-field
// count that the constructor requires.
void BlackListedDomain::encode(std::wstring& out) const { out = sysconfig::JoinFields({m_domain, m_comment}); }
