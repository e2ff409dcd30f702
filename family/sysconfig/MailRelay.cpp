// A mail relay; see MailRelay.h.
#include "family/sysconfig/MailRelay.h"

#include "family/sysconfig/ConfigException.h"
#include "family/sysconfig/ItemCodec.h"

MailRelay::MailRelay(const IPAddressRange& address, const std::wstring& name, RelayType type, bool requireSSL,
                     bool trusted)
    : m_address(address), m_name(name), m_type(type), m_requireSSL(requireSSL), m_trusted(trusted) {}

// Checks run in this order: field count, type range, address (which throws INVALID_IP_ADDRESS),
// then the two switches. The type is unsigned, so only the upper bound is tested.
MailRelay::MailRelay(const std::wstring& encoded) {
  const std::vector<std::wstring> fields = sysconfig::SplitFields(encoded);
  sysconfig::RequireFieldCount(fields, 5, L"Mail relay");
  const unsigned int type = sysconfig::ParseUInt(fields[2], L"relay type");
  if (type > OUTLYING) {
    throw ConfigException(ConfigException::INVALID_FORMAT, "UNKNOWN", 0, L"Invalid relay type %u", type);
  }
  m_address = IPAddressRange(fields[0]);
  m_name = fields[1];
  m_type = static_cast<RelayType>(type);
  m_requireSSL = sysconfig::ParseBool(fields[3], L"relay encryption switch");
  m_trusted = sysconfig::ParseBool(fields[4], L"relay trusted switch");
}

void MailRelay::encode(std::wstring& out) const {
  out = sysconfig::JoinFields({m_address.toString(), m_name, sysconfig::FormatUInt(m_type),
                               sysconfig::FormatBool(m_requireSSL), sysconfig::FormatBool(m_trusted)});
}
