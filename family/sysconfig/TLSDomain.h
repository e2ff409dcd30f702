// A domain whose mail is exchanged over TLS, with a description and whether TLS is mandatory for it (or
// used only when available). Encoded "domain;comment;mandatory".
#pragma once

#include <string>

class TLSDomain {
 public:
  TLSDomain() = default;
  TLSDomain(const std::wstring& domain, const std::wstring& comment, bool mandatory);
  // From the encoded form; throws ConfigException(INVALID_FORMAT).
  explicit TLSDomain(const std::wstring& encoded);
  // An encoded entry the constructor refused (a field missing, an unreadable switch): its domain with TLS
  // mandatory, since dropping the entry would let the domain's mail in without TLS. The entry is kept as
  // getRefusedEntry. Throws ConfigException(INVALID_FORMAT) when it names no domain.
  static TLSDomain FromRefused(const std::wstring& encoded);

  const std::wstring& getDomain() const { return m_domain; }
  void setDomain(const std::wstring& domain) { m_domain = domain; }
  const std::wstring& getComment() const { return m_comment; }
  void setComment(const std::wstring& comment) { m_comment = comment; }
  bool isMandatory() const { return m_mandatory; }
  // The configured text of an entry read through FromRefused; empty for a well-formed one.
  const std::wstring& getRefusedEntry() const { return m_refusedEntry; }
  void setIsMandatory(bool mandatory) { m_mandatory = mandatory; }

  void encode(std::wstring& out) const;
  bool operator==(const TLSDomain& other) const = default;

 private:
  std::wstring m_domain;
  std::wstring m_comment;
  bool m_mandatory = true;
  std::wstring m_refusedEntry;
};
