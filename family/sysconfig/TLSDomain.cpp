// A TLS domain; see TLSDomain.h.
#include "family/sysconfig/TLSDomain.h"

#include "family/sysconfig/ConfigException.h"
#include "family/sysconfig/ItemCodec.h"

TLSDomain::TLSDomain(const std::wstring& domain, const std::wstring& comment, bool mandatory)
    : m_domain(domain), m_comment(comment), m_mandatory(mandatory) {}

TLSDomain::TLSDomain(const std::wstring& encoded) {
  const std::vector<std::wstring> fields = sysconfig::SplitFields(encoded);
  // A wrong field count throws here; FromRefused is the way to keep such an entry.
  sysconfig::RequireFieldCount(fields, 3, L"TLS domain");
  m_domain = fields[0];
  m_comment = fields[1];
  m_mandatory = sysconfig::ParseBool(fields[2], L"TLS domain mandatory switch");
}

TLSDomain TLSDomain::FromRefused(const std::wstring& encoded) {
  // Only the first field, trimmed, is kept as the domain: the comment is dropped and TLS is forced
  // mandatory.
  TLSDomain domain(sysconfig::Trim(sysconfig::SplitFields(encoded).front()), L"", true);
  if (domain.m_domain.empty()) {
    throw ConfigException(ConfigException::INVALID_FORMAT, "UNKNOWN", 0, L"TLS domain entry names no domain");
  }
  // Kept verbatim for getRefusedEntry; encode does not write it, so storing the entry again writes
  // the well-formed domain;comment;switch text.
  domain.m_refusedEntry = encoded;
  return domain;
}

void TLSDomain::encode(std::wstring& out) const {
  // Field order matches the decoding constructor: domain, comment, switch.
  out = sysconfig::JoinFields({m_domain, m_comment, sysconfig::FormatBool(m_mandatory)});
}
