// A dashboard broker; see AMQBroker.h.
#include "family/sysconfig/AMQBroker.h"

#include "family/sysconfig/ItemCodec.h"

AMQBroker::AMQBroker(const std::wstring& serverAddress, const std::wstring& port)
    : m_serverAddress(serverAddress), m_port(port) {}

// The field count is checked against 2 before fields[0] and fields[1] are read, so the members are
// assigned only after that check has passed.
AMQBroker::AMQBroker(const std::wstring& encoded) {
  const std::vector<std::wstring> fields = sysconfig::SplitFields(encoded);
  sysconfig::RequireFieldCount(fields, 2, L"Broker");
  m_serverAddress = fields[0];
  m_port = fields[1];
}

// This is the inverse of the encoded constructor: the address and the port are joined as two
// texts, and the port stays text rather than a number.
void AMQBroker::encode(std::wstring& out) const { out = sysconfig::JoinFields({m_serverAddress, m_port}); }
