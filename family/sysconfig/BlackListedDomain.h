// A blacklist entry: a domain, an e-mail address or an IPv4 address or leading-groups prefix from which
// no mail is accepted, with a comment. Encoded "domain;comment".
#pragma once

#include <string>

class BlackListedDomain {
 public:
  BlackListedDomain() = default;
  BlackListedDomain(const std::wstring& domain, const std::wstring& comment);
  // From the encoded form; throws ConfigException(INVALID_FORMAT).
  explicit BlackListedDomain(const std::wstring& encoded);

  const std::wstring& getDomain() const { return m_domain; }
  void setDomain(const std::wstring& domain) { m_domain = domain; }
  const std::wstring& getComment() const { return m_comment; }
  void setComment(const std::wstring& comment) { m_comment = comment; }

  void encode(std::wstring& out) const;
  bool operator==(const BlackListedDomain& other) const = default;

 private:
  std::wstring m_domain;
  std::wstring m_comment;
};
