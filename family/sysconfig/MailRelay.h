// A mail relay: a server (or block of servers) that passes mail to the gateway, with its description,
// kind, whether it is trusted (no connection management) and whether it must use an encrypted
// connection. Encoded "address;name;type;requireSSL;trusted", e.g. "192.168.10.0/24;Office;0;0;1" (the
// form of relay import files too).
#pragma once

#include <string>

#include "family/sysconfig/IPAddressRange.h"

class MailRelay {
 public:
  enum RelayType { OUTBOUND = 0, INBOUND = 1, INBOUND_OUTBOUND = 2, OPEN_RELAY = 3, OUTLYING = 4 };

  MailRelay() = default;
  MailRelay(const IPAddressRange& address, const std::wstring& name, RelayType type, bool requireSSL, bool trusted);
  // From the encoded form; throws ConfigException (INVALID_FORMAT, or INVALID_IP_ADDRESS for the
  // address field).
  explicit MailRelay(const std::wstring& encoded);

  const IPAddressRange& getAddress() const { return m_address; }
  void setAddress(const IPAddressRange& address) { m_address = address; }
  const std::wstring& getName() const { return m_name; }
  void setName(const std::wstring& name) { m_name = name; }
  RelayType getType() const { return m_type; }
  void setType(RelayType type) { m_type = type; }
  bool requireSSL() const { return m_requireSSL; }
  void setRequireSSL(bool requireSSL) { m_requireSSL = requireSSL; }
  bool isTrusted() const { return m_trusted; }
  void setIsTrusted(bool trusted) { m_trusted = trusted; }

  // Whether the address text lies in this relay's block; throws ConfigException(INVALID_IP_ADDRESS)
  // for a text that is not one IP address.
  bool matches(const std::wstring& ip) const { return m_address.isInRange(ip); }

  void encode(std::wstring& out) const;
  bool operator==(const MailRelay& other) const = default;

 private:
  IPAddressRange m_address;
  std::wstring m_name;
  RelayType m_type = OUTBOUND;
  bool m_requireSSL = false;
  bool m_trusted = false;
};
