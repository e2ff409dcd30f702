// A message broker to which dashboard events are sent: host and port, kept as text exactly as
// configured (the sender trims blanks and line breaks when it connects). Encoded "address;port".
#pragma once

#include <string>

class AMQBroker {
 public:
  AMQBroker() = default;
  AMQBroker(const std::wstring& serverAddress, const std::wstring& port);
  // From the encoded form; throws ConfigException(INVALID_FORMAT).
  explicit AMQBroker(const std::wstring& encoded);

  const std::wstring& getServerAddress() const { return m_serverAddress; }
  void setServerAddress(const std::wstring& serverAddress) { m_serverAddress = serverAddress; }
  const std::wstring& getPort() const { return m_port; }
  void setPort(const std::wstring& port) { m_port = port; }

  void encode(std::wstring& out) const;
  bool operator==(const AMQBroker& other) const = default;

 private:
  std::wstring m_serverAddress;
  std::wstring m_port;
};
