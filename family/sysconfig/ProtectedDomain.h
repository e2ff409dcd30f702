// A protected domain: one of the domains whose mail the gateway handles, with the address of its mail
// administrator. Encoded "domain;administrator".
#pragma once

#include <string>

class ProtectedDomain {
 public:
  ProtectedDomain() = default;
  ProtectedDomain(const std::wstring& domain, const std::wstring& adminEmail);
  // From the encoded form; throws ConfigException(INVALID_FORMAT).
  explicit ProtectedDomain(const std::wstring& encoded);

  const std::wstring& getDomain() const { return m_domain; }
  void setDomain(const std::wstring& domain) { m_domain = domain; }
  const std::wstring& getAdminEmail() const { return m_adminEmail; }
  void setAdminEmail(const std::wstring& adminEmail) { m_adminEmail = adminEmail; }

  void encode(std::wstring& out) const;
  bool operator==(const ProtectedDomain& other) const = default;

 private:
  std::wstring m_domain;
  std::wstring m_adminEmail;
};
