// A route of the send service: the host (and port) to which mail for a domain goes, its preference
// among routes of the same domain, optional SMTP AUTH credentials and the encryption to use. The route
// whose domain is DEFAULT_ROUTE_DOMAIN is the default route, used for domains without a route of their
// own; a default-constructed route is that default route with no host yet.
// Encoded "domain;host;port;preference;smtpsPort;tls;tlsOption;user;password;ignoreSubDomains".
#pragma once

#include <string>

class MailRoute {
 public:
  enum TLSOption {
    TLS_ALWAYS = 0,        // always STARTTLS
    TLS_IF_AVAILABLE = 1,  // STARTTLS when offered, else unencrypted
    TLS_SMTPS = 2,         // implicit TLS on the SMTPS port
  };
  static constexpr const wchar_t* DEFAULT_ROUTE_DOMAIN = L"default";

  MailRoute();
  MailRoute(const std::wstring& domain, const std::wstring& hostName, unsigned int port, unsigned int preference);
  // From the encoded form; throws ConfigException(INVALID_FORMAT), also for a TLS option outside 0-2.
  explicit MailRoute(const std::wstring& encoded);

  const std::wstring& getDomain() const { return m_domain; }
  void setDomain(const std::wstring& domain) { m_domain = domain; }
  const std::wstring& getHostName() const { return m_hostName; }
  void setHostName(const std::wstring& hostName) { m_hostName = hostName; }
  unsigned int getPort() const { return m_port; }
  void setPort(unsigned int port) { m_port = port; }
  unsigned int getPreference() const { return m_preference; }
  void setPreference(unsigned int preference) { m_preference = preference; }
  unsigned int getSMTPSPort() const { return m_smtpsPort; }
  void setSMTPSPort(unsigned int port) { m_smtpsPort = port; }
  bool isTLSEnabled() const { return m_tlsEnabled; }
  void setIsTLSEnabled(bool enabled) { m_tlsEnabled = enabled; }
  TLSOption getTLSOption() const { return m_tlsOption; }
  void setTLSOption(TLSOption option) { m_tlsOption = option; }
  const std::wstring& getUserName() const { return m_userName; }
  void setUserName(const std::wstring& userName) { m_userName = userName; }
  const std::wstring& getPassword() const { return m_password; }
  void setPassword(const std::wstring& password) { m_password = password; }
  // Whether sub-domains of the domain are routed as domains of their own rather than by this route.
  bool ignoreSubDomains() const { return m_ignoreSubDomains; }
  void setIgnoreSubDomains(bool ignore) { m_ignoreSubDomains = ignore; }

  // The domain is DEFAULT_ROUTE_DOMAIN, ignoring case.
  bool isDefault() const;

  void encode(std::wstring& out) const;
  bool operator==(const MailRoute& other) const = default;

 private:
  std::wstring m_domain;
  std::wstring m_hostName;
  unsigned int m_port = 25;
  unsigned int m_preference = 5;
  unsigned int m_smtpsPort = 465;
  bool m_tlsEnabled = false;
  TLSOption m_tlsOption = TLS_IF_AVAILABLE;
  std::wstring m_userName;
  std::wstring m_password;
  bool m_ignoreSubDomains = false;
};
