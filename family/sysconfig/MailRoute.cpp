// A send route; see MailRoute.h.
#include "family/sysconfig/MailRoute.h"

#include "family/sysconfig/ConfigException.h"
#include "family/sysconfig/ItemCodec.h"

using sysconfig::FormatBool;
using sysconfig::FormatUInt;
using sysconfig::ParseBool;
using sysconfig::ParseUInt;

// The domain is "default", so isDefault() is true. The host stays empty, and port, preference and
// TLS take their member defaults.
MailRoute::MailRoute() : m_domain(DEFAULT_ROUTE_DOMAIN) {}

MailRoute::MailRoute(const std::wstring& domain, const std::wstring& hostName, unsigned int port,
                     unsigned int preference)
    : m_domain(domain), m_hostName(hostName), m_port(port), m_preference(preference) {}

// The TLS option is checked before any member is set; being unsigned, only values above TLS_SMTPS
// can fail. The user name and password are taken exactly as the fields hold them.
MailRoute::MailRoute(const std::wstring& encoded) {
  const std::vector<std::wstring> f = sysconfig::SplitFields(encoded);
  sysconfig::RequireFieldCount(f, 10, L"Mail route");
  const unsigned int option = ParseUInt(f[6], L"route TLS option");
  if (option > TLS_SMTPS) {
    throw ConfigException(ConfigException::INVALID_FORMAT, "UNKNOWN", 0, L"Invalid TLS option %u", option);
  }
  m_domain = f[0];
  m_hostName = f[1];
  m_port = ParseUInt(f[2], L"route port");
  m_preference = ParseUInt(f[3], L"route preference");
  m_smtpsPort = ParseUInt(f[4], L"route SMTPS port");
  m_tlsEnabled = ParseBool(f[5], L"route TLS switch");
  m_tlsOption = static_cast<TLSOption>(option);
  m_userName = f[7];
  m_password = f[8];
  m_ignoreSubDomains = ParseBool(f[9], L"route sub-domain switch");
}

// Case is ignored, so a route for "Default" or "DEFAULT" also counts as the default route.
bool MailRoute::isDefault() const { return sysconfig::EqualsNoCase(m_domain, DEFAULT_ROUTE_DOMAIN); }

// The field order here must match the indexes f[0] to f[9] in the reading constructor; changing
// one without the other corrupts the round trip.
void MailRoute::encode(std::wstring& out) const {
  out = sysconfig::JoinFields({m_domain, m_hostName, FormatUInt(m_port), FormatUInt(m_preference),
                               FormatUInt(m_smtpsPort), FormatBool(m_tlsEnabled), FormatUInt(m_tlsOption), m_userName,
                               m_password, FormatBool(m_ignoreSubDomains)});
}
