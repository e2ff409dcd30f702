// A protected domain; see ProtectedDomain.h.
#include "family/sysconfig/ProtectedDomain.h"

#include "family/sysconfig/ItemCodec.h"

ProtectedDomain::ProtectedDomain(const std::wstring& domain, const std::wstring& adminEmail)
    : m_domain(domain), m_adminEmail(adminEmail) {}

// Needs exactly two fields. An administrator text containing ';' survives only because encode
// escapes it as "\;".
ProtectedDomain::ProtectedDomain(const std::wstring& encoded) {
  const std::vector<std::wstring> fields = sysconfig::SplitFields(encoded);
  sysconfig::RequireFieldCount(fields, 2, L"Protected domain");
  m_domain = fields[0];
  m_adminEmail = fields[1];
}

// JoinFields escapes each field, so the line can be split back into exactly these two fields.
void ProtectedDomain::encode(std::wstring& out) const { out = sysconfig::JoinFields({m_domain, m_adminEmail}); }
